/*
 * Turns the errno of a failed open into a sentence in Chinese and in English. The port name is
 * parsed first: one that does not parse gets advice on how to write it, and otherwise the host,
 * the port number and a cause picked by errno are joined once for each language.
 */
#include "link/gateway_open_failure.h"

#include <cerrno>

#include "serial/tcp_port_name.h"

namespace {

ui::SystemErrorText cause_of(int error) {
    switch (error) {
        case ECONNREFUSED:
            return {"连接被拒绝（该端口无人监听：网关是否开启，端口是否为其透明传输端口？）",
                    "connection refused (nothing listens on that port: is the gateway on, and "
                    "is it the port of its raw mode?)"};
        case ETIMEDOUT:
            return {"连接超时（主机是否开启且可以到达？）",
                    "no answer in time (is the host on and reachable?)"};
        // The system's usual text for ENXIO speaks of a missing device or address, so the failed
        // name lookup is put in words here.
        case ENXIO:
            return {"无法解析主机名", "the host name does not resolve"};
        case EHOSTUNREACH:
        case ENETUNREACH:
            return {"无法到达主机（请检查网络）", "the host cannot be reached (check the network)"};
        case EBUSY:
            return {"该端口已在本程序中打开", "this program has the port open already"};
        case EAFNOSUPPORT:
            return {"本系统的版本不支持网关端口", "this build for this system has no TCP ports"};
        default:
            return ui::system_error_text(error);
    }
}

}  // namespace

ui::SystemErrorText gateway_open_failure(const std::string& port, int error) {
    // When the name does not parse, error plays no part in the text.
    const auto name = serial::parse_tcp_port(port);
    if (!name) {
        return {
            "“" + port + "”不是有效的网关端口：应写作 tcp:主机:端口（例如 tcp:192.168.1.20:4001）",
            "'" + port +
                "' is not a gateway port: write it as tcp:HOST:PORT (for example "
                "tcp:192.168.1.20:4001)"};
    }
    const std::string number = std::to_string(name->port);
    const ui::SystemErrorText cause = cause_of(error);
    return {"无法连接 " + name->host + " 端口 " + number + "：" + cause.zh,
            "cannot connect to " + name->host + " port " + number + ": " + cause.en};
}
