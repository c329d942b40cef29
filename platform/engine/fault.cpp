/*
 * Report extracts the exception's text with WhatOf, places it in the fixed message through
 * ReportText and logs the result as one error.
 */
#include "platform/engine/fault.h"

#include "platform/engine/log.h"

namespace Fault {

std::string ReportText(std::string_view playerName, std::string_view sceneName, unsigned line,
                       std::string_view what) {
    std::string text = "Hata ile karşılaşıldı;\n\nPlayer: ";
    text += playerName;
    text += "\nHarita: ";
    text += sceneName;
    text += "\nHata Satırı: ";
    text += std::to_string(line);
    text += "\nHata Kodu: \n";
    text += what;
    return text;
}

std::string WhatOf(const std::exception_ptr& fault) {
    // std::rethrow_exception requires a non-null pointer, so an empty one is answered before the
    // try.
    if (!fault) return "unknown fault";
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        // Copied into the returned string before the handler ends, so the text outlives the
        // exception.
        return e.what();
    } catch (...) {
        return "unknown fault";
    }
}

void Report(std::string_view playerName, std::string_view sceneName, const std::exception_ptr& fault,
            std::source_location where) {
    Log::Error(ReportText(playerName, sceneName, where.line(), WhatOf(fault)));
}

}  // namespace Fault
