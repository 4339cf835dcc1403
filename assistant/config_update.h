// The configuration fetch that the assistant page starts ("GetXml"), and the component
// list and network state it sends back.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "assistant/script_sink.h"

// Address of the configuration: the deployment setting "server_base" + "getXML4".
std::string ConfigAddress();

// Downloads the configuration, deciphers it, stores it (see SaveConfigDocument) and then
// sends the component list (CheckItem) and check_net("1"); a failed download sends only
// check_net("0"). A page that has gone by the time the download ends gets nothing. Main
// thread.
void UpdateXML(std::weak_ptr<ScriptSink> page);

// Sends AddCheckitem("<list>") with the stored configuration's items as compact JSON,
// [{"id":type,"name":name},...], escaped for the double-quoted string literal; nothing when
// the configuration lists no item.
void CheckItem(ScriptSink& page);

// Page 0: sends check_net("<netState>") with the value of params["netState"]. Other pages
// send nothing.
void setPage(ScriptSink& page, int page_number, const Json::Value& params);

// The component list as CheckItem sends it, before escaping; "" without items.
std::string ComponentList();
