/*
 * Supplies readable type names for the singleton templates' log messages, falling back to the raw
 * name, and holds retired instances in a static list.
 */
#include "core/singleton.h"

namespace core_detail {
std::string TypeName(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(t.name());
}
void Retire(std::shared_ptr<void> instance) {
    static std::vector<std::shared_ptr<void>> retired;
    retired.push_back(std::move(instance));
}
}  // namespace core_detail
