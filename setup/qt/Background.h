#pragma once

class QPainter;
class QSize;
class QIcon;

namespace setup::qt {

// The launcher's background picture, drawn in vectors so it is sharp at any scale:
// the maker's name, the product, and three phase waveforms on a measuring grid.
void DrawBackground(QPainter& painter, const QSize& size);

// The window icon: three phase waves on a dark tile.
QIcon LauncherIcon();

} // namespace setup::qt
