#include "frmAbout.h"

namespace mf {

void showAbout(QWidget*, Desktop&) {}

}  // namespace mf
