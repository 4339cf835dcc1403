/*
 * Copies the web engine's context menu into a model, lets the client's handler change it, and
 * rebuilds the engine's menu from the result. Items under private ids return as the engine's own
 * objects, while the rest become new actions that carry a command id. Choosing such an action asks
 * the client first and falls back to a built-in command if the client declines. The browser and
 * the menu's params travel with the action, because the choice comes after the signal handler has
 * returned.
 */
#include "engine/context_menu.h"

#include <map>
#include <string>

#include "engine/browser_host_impl.h"
#include "engine/menu_model_impl.h"
#include "engine/url_routing.h"

namespace engine {
namespace {

// The engine's own items under the layer's command ids; others get ids of their own.
int CommandIdFor(WebKitContextMenuAction action, int fallback) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return MENU_ID_BACK;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return MENU_ID_FORWARD;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return MENU_ID_RELOAD;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return MENU_ID_STOPLOAD;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MENU_ID_CUT;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MENU_ID_COPY;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MENU_ID_PASTE;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MENU_ID_DELETE;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MENU_ID_SELECT_ALL;
    default:
      return fallback;
  }
}

// The constructor copies all it needs out of the view, hit test and event, so the getters still
// answer when an item is chosen later, after those objects may have gone.
class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(WebKitWebView* view, WebKitHitTestResult* hit, GdkEvent* event) {
    double x = 0, y = 0;
    // Without an event the position stays 0, 0. Fractions are cut off below, so 10.7 becomes 10.
    if (event)
      gdk_event_get_coords(event, &x, &y);
    x_ = static_cast<int>(x);
    y_ = static_cast<int>(y);
    const char* uri = webkit_web_view_get_uri(view);
    page_url_ = OriginalUriFor(uri ? uri : "");
    int flags = CM_TYPEFLAG_NONE;
    // As in the browser this layer stands in for: any menu on a page with an address.
    if (!page_url_.empty())
      flags |= CM_TYPEFLAG_PAGE;
    // Link and image are tested separately: an image inside a link sets both the link and the
    // media flag, and fills link_url_ as well as source_url_.
    if (hit) {
      if (webkit_hit_test_result_context_is_link(hit)) {
        flags |= CM_TYPEFLAG_LINK;
        const char* link = webkit_hit_test_result_get_link_uri(hit);
        link_url_ = link ? link : "";
        const char* title = webkit_hit_test_result_get_link_title(hit);
        title_ = title ? title : "";
      }
      if (webkit_hit_test_result_context_is_image(hit)) {
        flags |= CM_TYPEFLAG_MEDIA;
        media_ = CM_MEDIATYPE_IMAGE;
        const char* image = webkit_hit_test_result_get_image_uri(hit);
        source_url_ = image ? image : "";
      } else if (webkit_hit_test_result_context_is_media(hit)) {
        flags |= CM_TYPEFLAG_MEDIA;
        media_ = CM_MEDIATYPE_VIDEO;
        const char* media = webkit_hit_test_result_get_media_uri(hit);
        source_url_ = media ? media : "";
      }
      if (webkit_hit_test_result_context_is_selection(hit))
        flags |= CM_TYPEFLAG_SELECTION;
      if (webkit_hit_test_result_context_is_editable(hit))
        flags |= CM_TYPEFLAG_EDITABLE;
    }
    // The flags are gathered in an int because combining enumerators yields an int, which C++ does
    // not convert back to the enum without a cast.
    flags_ = static_cast<TypeFlags>(flags);
  }

  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  TypeFlags GetTypeFlags() override { return flags_; }
  CefString GetLinkUrl() override { return link_url_; }
  CefString GetUnfilteredLinkUrl() override { return link_url_; }
  CefString GetSourceUrl() override { return source_url_; }
  bool HasImageContents() override { return media_ == CM_MEDIATYPE_IMAGE; }
  CefString GetTitleText() override { return title_; }
  CefString GetPageUrl() override { return page_url_; }
  CefString GetFrameUrl() override { return page_url_; }
  MediaType GetMediaType() override { return media_; }
  CefString GetSelectionText() override { return CefString(); }
  bool IsEditable() override { return (flags_ & CM_TYPEFLAG_EDITABLE) != 0; }

 private:
  int x_ = 0;
  int y_ = 0;
  TypeFlags flags_ = CM_TYPEFLAG_NONE;
  MediaType media_ = CM_MEDIATYPE_NONE;
  std::string page_url_;
  std::string link_url_;
  std::string source_url_;
  std::string title_;
  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

// What a client item's activation needs.
struct Activation {
  // Counted references keep the browser and params alive for as long as the action can still be
  // activated.
  CefRefPtr<BrowserHostImpl> browser;
  CefRefPtr<CefContextMenuParams> params;
  int command_id;
};

void OnItemActivated(GSimpleAction*, GVariant*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  // A reference of its own keeps the browser alive through the client's call and the fallback
  // after it.
  CefRefPtr<BrowserHostImpl> browser = activation->browser;
  CefRefPtr<CefClient> client = browser->GetClient();
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  // With no client or no handler this is false, so the built-in commands below still work.
  bool handled = handler && handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(),
                                                          activation->params,
                                                          activation->command_id, EVENTFLAG_NONE);
  if (handled || !browser->view())
    return;
  // The engine carries out its own commands that the client left alone.
  WebKitWebView* view = browser->view();
  // Navigation goes through the browser object, editing straight to the view. An id without a case
  // here, such as one the client added, does nothing further.
  switch (activation->command_id) {
    case MENU_ID_BACK:
      browser->GoBack();
      break;
    case MENU_ID_FORWARD:
      browser->GoForward();
      break;
    case MENU_ID_RELOAD:
      browser->Reload();
      break;
    case MENU_ID_STOPLOAD:
      browser->StopLoad();
      break;
    case MENU_ID_CUT:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MENU_ID_COPY:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MENU_ID_PASTE:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MENU_ID_SELECT_ALL:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    default:
      break;
  }
}

}  // namespace

gboolean OnViewContextMenu(WebKitWebView* view,
                           WebKitContextMenu* menu,
                           GdkEvent* event,
                           WebKitHitTestResult* hit,
                           gpointer browser_ptr) {
  // Held for the whole call, since the client's code runs in the middle of it.
  CefRefPtr<BrowserHostImpl> browser(static_cast<BrowserHostImpl*>(browser_ptr));
  CefRefPtr<CefClient> client = browser->GetClient();
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  if (!handler)
    return FALSE;

  // The engine's items, kept by command id so unchanged ones keep their behaviour.
  CefRefPtr<MenuModelImpl> model = new MenuModelImpl();
  std::map<int, WebKitContextMenuItem*> originals;
  // Private ids start just above the client's range, so they cannot clash with ids the client
  // picks inside it.
  int private_id = MENU_ID_USER_LAST + 1;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      model->AddSeparator();
      continue;
    }
    // The counter advances for mapped items too: for Back, an unmapped item and Reload, the
    // unmapped one gets MENU_ID_USER_LAST + 2.
    int id = CommandIdFor(webkit_context_menu_item_get_stock_action(item), private_id++);
    // The engine's items carry their label only on their toolkit action.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* gtk_action = webkit_context_menu_item_get_action(item);
    const char* label = gtk_action ? gtk_action_get_label(gtk_action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    model->AddItem(id, label ? label : "");
    // The extra reference keeps the item alive when the menu is emptied below; the loop at the end
    // releases it.
    originals[id] = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
  }

  CefRefPtr<CefContextMenuParams> params = new ContextMenuParamsImpl(view, hit, event);
  handler->OnBeforeContextMenu(browser.get(), browser->GetMainFrame(), params, model);

  // Emptied first, so that items the client removed stay out and the model's order becomes the
  // menu's order.
  webkit_context_menu_remove_all(menu);
  for (const MenuModelImpl::Item& item : model->items()) {
    if (item.type == MENUITEMTYPE_SEPARATOR) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    auto original = originals.find(item.command_id);
    // Both tests matter: Copy, for instance, has an original too, but its id is not above the
    // client's range, so it gets a new action that the client hears about.
    if (original != originals.end() && item.command_id > MENU_ID_USER_LAST) {
      webkit_context_menu_append(menu, original->second);
      continue;
    }
    // Every other item reports through the client, the engine's known commands too.
    std::string name = "velmora-command-" + std::to_string(item.command_id);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, item.enabled);
    // The closure owns the Activation and deletes it when the action goes away, whether or not the
    // item was ever chosen.
    g_signal_connect_data(
        action, "activate", G_CALLBACK(OnItemActivated),
        new Activation{browser, params, item.command_id},
        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(action), item.label.c_str(), nullptr));
    // The menu item holds its own reference to the action, so the one from creation is dropped
    // here.
    g_object_unref(action);
  }
  // Items put back are now held by the menu; those the client removed lose the reference taken
  // above.
  for (auto& [id, item] : originals)
    g_object_unref(item);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace engine
