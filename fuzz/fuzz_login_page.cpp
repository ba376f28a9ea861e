// Reads arbitrary bytes as a control-panel page, looking for the login form.
#include "model/module/ModuleSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillet::Bytes page(data, data + size);
    quillet::LoginForm form = quillet::readLoginForm(page, "http://127.0.0.1/admin.php");
    if (form.target) {
        // A found target must resolve against the page's URL without harm.
        (void)quillet::resolveURL("http://127.0.0.1/admin.php", *form.target);
    }
    return 0;
}
