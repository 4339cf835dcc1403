// The close report: the behaviour event "close_app", which the assistant posts to the
// bank's report address itself (the start reports go through the page's sendserver).
//
// The request is a POST to the report base (setting "report_base") followed by
// "behaviorlog2", with no header of the program's own, and the body
// "data=<event JSON>&token=<report token>&plain=" in UTF-8 as it stands (not URL-encoded).
// The token is the deployment setting "report_token"; it is never logged.
#pragma once

#include <string>

// The event text: a compact JSON object like the start event's ("device" the IPv4 list,
// "event_data" empty, "event_name" "close_app", "uuid" the machine id).
std::string CloseReportJson(const std::string& ip_list, const std::string& uuid);

// The request body for an event text and a token.
std::string CloseReportForm(const std::string& event_json, const std::string& token);

// Posts the close report synchronously (the calling thread waits for the answer) and
// logs the answer, parsed as JSON and written compactly, or "(null)" when it is not JSON.
// Without the "report_base" or "report_token" setting nothing is sent and that is logged.
// A failed request is logged and not retried.
void PostcloseToUrl();
