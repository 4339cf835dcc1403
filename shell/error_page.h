// The page that takes the place of a page that failed to load: a white page whose
// heading names the address, the engine's error text and the error code.
#pragma once

#include <string>

// The error page's HTML. The address and the error text come from outside (a page or a
// server chose them), so they appear as text: markup in them is escaped.
std::string ErrorPageHtml(const std::string& failed_url, const std::string& error_text, int code);

// A "data:" address that shows html: "data:text/html;base64," and the Base64 text of
// its bytes, URI-encoded.
std::string HtmlDataAddress(const std::string& html);

// Text as HTML character data and attribute values: & < > " ' become references.
std::string EscapeHtml(const std::string& text);
