#pragma once
#include <QString>
#include <memory>

#include "toolkit/Dialogs.h"

class QWidget;
class QPrinter;

namespace toolkit::qt {

// Message boxes, file dialogs and the printer set-up as Qt dialogs over the main window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr);
    ~QtDialogs() override;
    void setParent(QWidget* parent) { parent_ = parent; }
    void setTitle(const QString& title) { title_ = title; }

    void information(const std::string& text) override;
    void error(const std::string& text) override;
    bool question(const std::string& text, const std::string& caption = {}) override;
    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& initialName = {}) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& filter,
                                        const std::string& initialName = {}) override;
    bool printerSetup() override;

    // The printer the set-up dialog configures; reports print on it.
    QPrinter& printer();

private:
    QWidget* parent_;
    QString title_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace toolkit::qt
