#include "device/parameter_pages.h"

void ParameterPages::read(std::uint16_t start, std::uint16_t count) {
    if (auto c = link_.command())
        c.read_registers(start, count);
}

void ParameterPages::Button9Click() {
    read(64, 19);
}
void ParameterPages::Button11Click() {
    read(96, 18);
}
void ParameterPages::Button13Clickk() {
    read(160, 24);
}
void ParameterPages::Button18Click() {
    read(128, 13);
}

void ParameterPages::read_page(int page_index) {
    switch (page_index) {
        case 1:
            Button9Click();
            break;
        case 2:
            Button11Click();
            break;
        case 3:
            Button13Clickk();
            break;
        case 4:
            Button18Click();
            break;
        default:
            break;
    }
}
