/*
 * Builds the load-failure page as HTML text and packs HTML into a data address.
 */
#include "shell/error_page.h"

#include "include/cef_parser.h"

// Reads the input once, so the ampersands it writes are not escaped again: "<b>" becomes
// "&lt;b&gt;".
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ErrorPageHtml(const std::string& failed_url, const std::string& error_text, int code) {
  return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failed_url) +
         " with error " + EscapeHtml(error_text) + " (" + std::to_string(code) +
         ").</h2></body></html>";
}

std::string HtmlDataAddress(const std::string& html) {
  // Base64 text can hold '+', '/' and '=', which have meanings of their own in addresses, hence
  // the percent-encoding.
  return "data:text/html;base64," +
         CefURIEncode(CefBase64Encode(html.data(), html.size()), false).ToString();
}
