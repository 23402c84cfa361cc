/*
 * Lists hardware ports from Qt and then the virtual ports, querying both sources afresh on each
 * call. The two lists need not line up by index, because build_port_list pairs them by name.
 */
#include "serial/qt_port_enumerator.h"

#include <QSerialPortInfo>

#include "serial/virtual_ports.h"

namespace serial {

std::vector<std::string> QtPortEnumerator::port_names() const {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        names.push_back(info.portName().toStdString());
    }
    for (std::string& name : virtual_port_names()) {
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> QtPortEnumerator::friendly_names() const {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // Trimmed first, so a description of blanks counts as none.
        const QString description = info.description().trimmed();
        const QString shown = description.isEmpty() ? QStringLiteral("Serial port") : description;
        // The brackets are not word characters, so they delimit the name for the whole-word search
        // in build_port_list.
        names.push_back(
            (shown + QStringLiteral(" (") + info.portName() + QLatin1Char(')')).toStdString());
    }
    for (const std::string& name : virtual_port_names()) {
        names.push_back("Simulated servo board (" + name + ")");
    }
    return names;
}

}  // namespace serial
