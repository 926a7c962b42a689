/*
 * Builds the port window as a separate top-level window owned by the main one. It holds a baud
 * list, the port radio group, a TCP address row and the Search and OK buttons, each bound to a
 * control of TCommForm. ShowOverParent then centres the window over its parent each time it is
 * shown.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "recorder/CommForm.h"
#include "recorder/qt/Windows.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/Controls.h"

namespace recorder::qt {

QWidget* BuildCommWindow(TCommForm& form, QWidget* parent)
{
    using toolkit::qt::Bind;
    auto* window = new QWidget(parent, Qt::Window);
    auto* layout = new QVBoxLayout(window);
    auto* baud = new QGroupBox(window);
    toolkit::qt::BindTitle(baud, form.BaudGroup);
    auto* baudBox = new QComboBox(baud);
    (new QVBoxLayout(baud))->addWidget(baudBox);
    Bind(baudBox, form.ComboBox1);
    auto* ports = new QGroupBox(window);
    ports->setMinimumWidth(260);
    Bind(ports, form.RadioGroup1);
    auto* tcp = new QGroupBox(window);
    toolkit::qt::BindTitle(tcp, form.TcpGroup);
    auto* tcpRow = new QHBoxLayout(tcp);
    auto* address = new QLineEdit(tcp);
    address->setPlaceholderText("HOST:PORT");
    auto* connect = new QPushButton(tcp);
    Bind(address, form.TcpEdit);
    Bind(connect, form.TcpButton);
    tcpRow->addWidget(address, 1);
    tcpRow->addWidget(connect);
    layout->addWidget(baud);
    layout->addWidget(ports, 1);
    layout->addWidget(tcp);
    auto* row = new QHBoxLayout;
    auto* search = new QPushButton(window);
    auto* ok = new QPushButton(window);
    Bind(search, form.Button1);
    Bind(ok, form.Button2);
    row->addWidget(search);
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    // The window is bound to form.Window before ShowOverParent adds its own observer on the same
    // control.
    toolkit::qt::BindWindow(window, form.Window);
    ShowOverParent(window, form.Window);
    return window;
}

} // namespace recorder::qt
