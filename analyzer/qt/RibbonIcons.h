#pragma once
#include <QIcon>

#include "analyzer/Ribbon.h"

namespace analyzer::qt {

// The picture of a ribbon button, drawn at the size the ribbon shows.
QIcon RibbonIconFor(RibbonIcon icon);

} // namespace analyzer::qt
