#pragma once
#include "toolkit/Dialogs.h"

namespace toolkit::qt {

// Skins are Qt styles, plus a few palettes on the Fusion style (a dark one among them).
class QtSkinManager : public SkinManager {
public:
    std::vector<std::string> skinNames() const override;
    void applySkin(const std::string& name) override;
};

} // namespace toolkit::qt
