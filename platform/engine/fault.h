#pragma once
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

// The common fault report. Server bodies of commands and state machines run inside
// Fault::Guard: a fault is caught, logged as an error in the game's fixed form and
// the frame goes on.
namespace Fault {

// "Hata ile karşılaşıldı;\n\nPlayer: " + player + "\nHarita: " + scene +
// "\nHata Satırı: " + line + "\nHata Kodu: \n" + what
std::string ReportText(std::string_view playerName, std::string_view sceneName, unsigned line,
                       std::string_view what);

// Logs the report for the exception being handled (call inside a catch block) or
// for the given exception; the line is the caller's.
void Report(std::string_view playerName, std::string_view sceneName, const std::exception_ptr& fault,
            std::source_location where = std::source_location::current());

// The text of a caught fault: what() of a std::exception, a fixed text otherwise.
std::string WhatOf(const std::exception_ptr& fault);

// Runs body(); any fault it throws is reported with the line of the Guard call.
// Returns true when the body finished, false when it faulted.
template <class Body>
bool Guard(std::string_view playerName, std::string_view sceneName, Body&& body,
           std::source_location where = std::source_location::current()) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        Report(playerName, sceneName, std::current_exception(), where);
        return false;
    }
}

}  // namespace Fault
