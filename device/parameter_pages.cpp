/*
 * Routes a page control index, 1 to 4, to the handlers of the page that stands there; another
 * index does nothing or gives nullptr. read_page turns a changed page away itself, while show_page
 * leaves that test to the page's own show().
 */
#include "device/parameter_pages.h"

void ParameterPages::read_page(int page_index) {
    // An automatic read: it leaves a page's edited or loaded fields alone.
    if (page(page_index) != nullptr && page(page_index)->changed())
        return;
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

// The pointer leads into a member of this object and must not outlive it. The cases here have to
// agree with those in read_page and show_page.
const ParameterBlockPage* ParameterPages::page(int page_index) const {
    switch (page_index) {
        case 1:
            return &motor.block();
        case 2:
            return &system.block();
        case 3:
            return &pid.block();
        case 4:
            return &advanced.block();
        default:
            return nullptr;
    }
}
