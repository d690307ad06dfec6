#pragma once

class QWidget;

namespace mf {

class Desktop;

// Shows the About window modally over its owner.
void showAbout(QWidget* owner, Desktop& desktop);

}  // namespace mf
