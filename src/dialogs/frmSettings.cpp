#include "frmSettings.h"

namespace mf {

void showSettings(QWidget*, Messages&, Desktop&) {}

}  // namespace mf
