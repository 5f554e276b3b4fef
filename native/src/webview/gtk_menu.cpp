/*
 * Builds one GTK menu bar per window from a single stored menu and routes clicks back to the
 * application. MenuHost::set stores the menu and makes the Check objects, so it has to run before
 * build_for, which otherwise returns an empty WindowMenu. Each activatable item gets a
 * heap-allocated link as its signal data: ordinary and check items lead to MenuHost::clicked and
 * the application's callback, system items to the runner given for that window. Windows share the
 * Check objects, which hold the mark and copy it to the widgets registered with them.
 */
#include "webview/gtk_menu.hpp"

#include <algorithm>
#include <vector>

namespace webview::gtk {

// The one logical mark of a check item; every window's widget of it follows.
class Check final : public MenuCheck {
 public:
  explicit Check(bool on) : on_(on) {}
  bool checked() const override { return on_; }
  // Null excludes no widget, so every registered one takes the new mark. The application's click
  // callback does not run, since clicked() drops the echoes.
  std::optional<std::string> set_checked(bool on) override {
    on_ = on;
    follow(nullptr);
    return std::nullopt;
  }

  void add(GtkCheckMenuItem* w) { widgets_.push_back(w); }
  void remove(GtkCheckMenuItem* w) { widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), w), widgets_.end()); }

  /// Takes the mark a click left on `from` (the toolkit flips it before reporting the click).
  void took_click(GtkCheckMenuItem* from) {
    on_ = gtk_check_menu_item_get_active(from);
    follow(from);
  }

  // Setting a GTK check mark emits "activate" as a click would; such echoes are not clicks.
  bool echoing = false;

 private:
  // Expects on_ to hold the new mark already. GTK emits "activate" inside the set_active call, so
  // the flag only has to stay up for the length of the loop.
  void follow(GtkCheckMenuItem* except) {
    echoing = true;
    for (auto* w : widgets_)
      if (w != except && bool(gtk_check_menu_item_get_active(w)) != on_) gtk_check_menu_item_set_active(w, on_);
    echoing = false;
  }

  bool on_;
  // Not owned. build_for adds each widget and ItemLink::release takes it out again, so no pointer
  // outlasts its signal handler.
  std::vector<GtkCheckMenuItem*> widgets_;
};

// Signal data of one ordinary or check item. The host is a plain pointer, so the MenuHost must
// outlive the widgets; the shared check stays alive here even after set() has cleared the host's
// map.
struct ItemLink {
  MenuHost* host;
  std::string id;
  std::shared_ptr<Check> check;
  GtkWidget* widget;

  static void on_activate(GtkMenuItem* item, gpointer p) {
    auto* link = static_cast<ItemLink*>(p);
    link->host->clicked(item, link->id, link->check);
  }
  // GObject calls this when the handler is dropped, at the latest as the widget is disposed of.
  static void release(gpointer p, GClosure*) {
    auto* link = static_cast<ItemLink*>(p);
    if (link->check) link->check->remove(GTK_CHECK_MENU_ITEM(link->widget));
    delete link;
  }
};

// The links of one window share its runner, which is freed with the last of them.
struct SystemLink {
  std::shared_ptr<SystemRunner> run;
  SystemAction action;

  static void on_activate(GtkMenuItem*, gpointer p) {
    auto* link = static_cast<SystemLink*>(p);
    (*link->run)(link->action);
  }
  static void release(gpointer p, GClosure*) { delete static_cast<SystemLink*>(p); }
};

namespace {

struct SystemItem {
  const char* key;
  const char* text;
  const char* accel;  // GTK notation
  bool shortcut;      // false: the web view keeps the keys, the bar only shows them
};

SystemItem system_item(SystemAction a) {
  switch (a) {
    case SystemAction::Services: return {"services", "Services", "", false};
    case SystemAction::Hide: return {"hide", "Hide", "", false};
    case SystemAction::HideOthers: return {"hide-others", "Hide Others", "", false};
    case SystemAction::Quit: return {"quit", "Quit", "<Primary>q", true};
    case SystemAction::CloseWindow: return {"close-window", "Close Window", "<Primary>w", true};
    // The page sees these keys first (a text field, or its select-all guard), so they stay the
    // web view's; a click on the item runs the editing command.
    case SystemAction::Cut: return {"cut", "Cut", "<Primary>x", false};
    case SystemAction::Copy: return {"copy", "Copy", "<Primary>c", false};
    case SystemAction::Paste: return {"paste", "Paste", "<Primary>v", false};
    case SystemAction::SelectAll: return {"select-all", "Select All", "<Primary>a", false};
    case SystemAction::Minimize: return {"minimize", "Minimize", "", false};
    case SystemAction::Maximize: return {"maximize", "Maximize", "", false};
  }
  // Reached only by a value outside the cases above; the empty accelerator makes add_accel do
  // nothing.
  return {"", "", "", false};
}

// With `shortcut` the key is registered in the group and activates the item. Without it only the
// label changes: "<Primary>c" with false shows Ctrl+C beside Copy, while the key press still goes
// to the page.
void add_accel(GtkWidget* item, GtkAccelGroup* group, const std::string& name, bool shortcut) {
  if (name.empty()) return;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(name.c_str(), &key, &mods);
  // GTK sets the key to 0 when it cannot parse the name.
  if (key == 0) return;
  if (shortcut) {
    gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
  } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

}  // namespace

std::string MenuHost::system_key(SystemAction a) {
  return std::string("system:") + system_item(a).key;
}

// Bars already built are not changed: their items keep the earlier Check objects, which check() no
// longer finds.
void MenuHost::set(AppHandle& app, const MenuBar& bar, MenuClick click) {
  app_ = &app;
  bar_ = bar;
  click_ = std::move(click);
  checks_.clear();
  for (const auto& menu : bar.menus)
    for (const auto& e : menu.entries)
      if (e.kind == MenuEntryKind::Check) checks_[e.id] = std::make_shared<Check>(e.checked);
}

std::shared_ptr<MenuCheck> MenuHost::check(std::string_view id) const {
  auto it = checks_.find(id);
  return it == checks_.end() ? nullptr : it->second;
}

void MenuHost::clicked(GtkMenuItem* item, const std::string& id, const std::shared_ptr<Check>& check) {
  if (check) {
    if (check->echoing) return;
    // Updated before the callback, so the application reads the new mark from check().
    check->took_click(GTK_CHECK_MENU_ITEM(item));
  }
  if (click_ && app_) click_(*app_, id);
}

WindowMenu MenuHost::build_for(GtkWindow* window, SystemRunner run_system) {
  WindowMenu out;
  if (!bar_) return out;
  auto runner = std::make_shared<SystemRunner>(std::move(run_system));
  GtkAccelGroup* group = gtk_accel_group_new();
  gtk_window_add_accel_group(window, group);
  // The window holds its own reference, so the group stays valid for the items below.
  g_object_unref(group);
  out.bar = gtk_menu_bar_new();
  for (const auto& menu : bar_->menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), group);
    for (const auto& e : linux_entries(menu)) {
      GtkWidget* w = nullptr;
      switch (e.kind) {
        case MenuEntryKind::Separator: w = gtk_separator_menu_item_new(); break;
        case MenuEntryKind::Item:
        case MenuEntryKind::Check: {
          auto check = e.kind == MenuEntryKind::Check ? checks_.at(e.id) : nullptr;
          if (check) {
            w = gtk_check_menu_item_new_with_label(e.text.c_str());
            // Set before the handler is connected, so an initial mark is not reported as a click.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), check->checked());
            check->add(GTK_CHECK_MENU_ITEM(w));
          } else {
            w = gtk_menu_item_new_with_label(e.text.c_str());
          }
          add_accel(w, group, gtk_accelerator_name(e.accelerator), true);
          g_signal_connect_data(w, "activate", G_CALLBACK(&ItemLink::on_activate), new ItemLink{this, e.id, check, w},
                                &ItemLink::release, GConnectFlags(0));
          out.items[e.id] = w;
          break;
        }
        case MenuEntryKind::System: {
          SystemItem s = system_item(e.system);
          w = gtk_menu_item_new_with_label(e.text.empty() ? s.text : e.text.c_str());
          add_accel(w, group, s.accel, s.shortcut);
          g_signal_connect_data(w, "activate", G_CALLBACK(&SystemLink::on_activate), new SystemLink{runner, e.system},
                                &SystemLink::release, GConnectFlags(0));
          out.items[system_key(e.system)] = w;
          break;
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), w);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(out.bar), top);
  }
  // The bar still has its floating reference, which the container it is placed in takes over.
  return out;
}

}  // namespace webview::gtk
