#pragma once

class QLabel;
class QStatusBar;
class QWidget;

namespace publish {
class PublishForm;
}

namespace publish::qt {

// The publishing section: its heading, the switch, the fields in a grid of two pairs
// of columns and the Apply button with its result line, bound to the form.
QWidget* BuildPublishSection(QWidget* parent, PublishForm& form);

// The status bar's publishing panel (shown only while publishing is on), added at the
// bar's right end.
QLabel* AddPublishStatusPanel(QStatusBar* bar, PublishForm& form);

} // namespace publish::qt
