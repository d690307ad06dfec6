#pragma once

class QWidget;

namespace mf {

class Desktop;
class Messages;

// Shows the settings dialog modally over its owner.
void showSettings(QWidget* owner, Messages& messages, Desktop& desktop);

}  // namespace mf
