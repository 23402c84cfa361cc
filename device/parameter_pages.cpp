#include "device/parameter_pages.h"

void ParameterPages::read_page(int page_index) {
    switch (page_index) {
        case 1:
            motor.Button9Click();
            break;
        case 2:
            system.Button11Click();
            break;
        case 3:
            pid.Button13Clickk();
            break;
        case 4:
            advanced.Button18Click();
            break;
        default:
            break;
    }
}

void ParameterPages::show_page(int page_index) {
    switch (page_index) {
        case 1:
            motor.TabSheet2Show();
            break;
        case 2:
            system.TabSheet3Show();
            break;
        case 3:
            pid.TabSheet4Show();
            break;
        case 4:
            advanced.TabSheet5Show();
            break;
        default:
            break;
    }
}
