#pragma once
#include <QFrame>

namespace toolkit::qt {

// A sunken vertical line between groups of controls.
inline QFrame* VerticalSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace toolkit::qt
