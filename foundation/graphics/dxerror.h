// The exception of the display code: a readable message and, where a device call failed, its
// result code, whose English description ends the message.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The constant description of a result code; "Unrecognized error value." for unknown codes.
const char* DirectXErrorText(HRESULT code);

class CDirectXException {
public:
    CDirectXException() : message("All right\n"), code(0) {}
    explicit CDirectXException(const char* text) : message(text ? text : ""), code(0) {}
    explicit CDirectXException(const std::string& text) : message(text), code(0) {}
    // The text followed directly by the code's description.
    CDirectXException(const char* text, HRESULT result)
        : message(std::string(text ? text : "") + DirectXErrorText(result)), code(result) {}
    CDirectXException(const std::string& text, HRESULT result)
        : message(text + DirectXErrorText(result)), code(result) {}
    CDirectXException(const CDirectXException&) = default;
    CDirectXException& operator=(const CDirectXException&) = default;

    std::string message;
    HRESULT code;
};
