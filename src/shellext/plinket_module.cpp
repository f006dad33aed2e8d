// The file manager's side: one menu provider whose item hands the selected folders to the
// catalogue program. Everything it decides is in plinket_core.
#include "shellext/plinket_core.h"

#include <gio/gio.h>
#include <glib-object.h>
// The extension header declares the module's entry points without C linkage.
extern "C" {
#include <nautilus-extension.h>
}

#include <memory>
#include <string>
#include <vector>

// The file manager finds the entry points by their plain symbol names, so they need C linkage and
// must stay visible even in a build that hides symbols by default.
#define PLINKET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// GObject casts between a type and its parent by address, so the parent struct has to stay the
// first member here and in the class struct.
struct TPlinketProvider {
    GObject parent;
};
struct TPlinketProviderClass {
    GObjectClass parent;
};

// Zero until nautilus_module_initialize registers the type. nautilus_module_list_types hands out
// its address, so it must have static storage.
GType providerType = 0;

// Shown where the user sees it: a dialog when zenity is there, else the file manager's journal.
void reportMissingProgram(const std::string& execPath) {
    g_printerr("Plinket: %s (%s)\n", ProgramMissingMessage, execPath.c_str());
    gchar* zenity = g_find_program_in_path("zenity");
    if (!zenity)
        return;
    const std::string text = std::string("--text=") + ProgramMissingMessage;
    // The array borrows zenity and text, so both are released only after the spawn call has
    // returned.
    gchar* argv[] = {zenity, const_cast<gchar*>("--error"), const_cast<gchar*>("--no-markup"),
                     const_cast<gchar*>(text.c_str()), nullptr};
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    g_free(zenity);
}

void startProgram(const std::vector<std::string>& folders) {
    if (folders.empty())
        return;
    // Read again at the click, so a program path changed while the menu was open is the one used.
    const TPlinketSettings settings = ReadPlinketSettings(PlinketSettingsPath());
    if (!ProgramExists(settings.ExecPath)) {
        reportMissingProgram(settings.ExecPath);
        return;
    }
    // An argument list, never a shell line: folder names may hold anything.
    std::vector<std::string> args = CommandArguments(settings.ExecPath, folders);
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn call returns; the null marks the end of the list.
    std::vector<gchar*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
        g_printerr("Plinket: cannot start %s: %s\n", settings.ExecPath.c_str(),
                   error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

void onActivate(NautilusMenuItem*, gpointer data) {
    startProgram(*static_cast<std::vector<std::string>*>(data));
}

// Runs when the signal's closure is destroyed, whether or not the item was clicked. onActivate
// therefore only borrows the vector and must not delete it.
void freeFolders(gpointer data, GClosure*) {
    delete static_cast<std::vector<std::string>*>(data);
}

GList* getFileItems(NautilusMenuProvider*, GList* files) {
    std::vector<std::string> paths;
    // A single item without a local path withdraws the command for the whole selection: three
    // folders plus one such item give no menu entry.
    for (GList* l = files; l; l = l->next) {
        GFile* location = nautilus_file_info_get_location(static_cast<NautilusFileInfo*>(l->data));
        gchar* path = location ? g_file_get_path(location) : nullptr;
        if (location)
            g_object_unref(location);
        // Places without a local path (network shares seen through the file manager, the
        // trash) cannot be handed to the program.
        if (!path)
            return nullptr;
        paths.emplace_back(path);
        g_free(path);
    }
    const TPlinketSettings settings = ReadPlinketSettings(PlinketSettingsPath());
    if (!OfferCommand(settings, paths))
        return nullptr;

    NautilusMenuItem* item = nautilus_menu_item_new("Plinket::AddToCorvalis",
                                                    MenuLabel(settings.ExplorerMenuCaption).c_str(),
                                                    settings.ExplorerMenuHint.c_str(), "corvalis");
    // The paths move to the heap because they must outlive this call; the closure owns them from
    // here on.
    g_signal_connect_data(item, "activate", G_CALLBACK(onActivate),
                          new std::vector<std::string>(std::move(paths)), freeFolders,
                          GConnectFlags(0));
    return g_list_append(nullptr, item);
}

GList* getBackgroundItems(NautilusMenuProvider*, NautilusFileInfo*) {
    // A null GList is the empty list, so a click on a folder's background adds nothing.
    return nullptr;
}

void menuProviderInit(gpointer iface, gpointer) {
    auto* menu = static_cast<NautilusMenuProviderInterface*>(iface);
    menu->get_file_items = getFileItems;
    menu->get_background_items = getBackgroundItems;
}

} // namespace

PLINKET_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    const GTypeInfo info = {
        sizeof(TPlinketProviderClass), nullptr, nullptr, nullptr, nullptr, nullptr,
        sizeof(TPlinketProvider),      0,       nullptr, nullptr,
    };
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "PlinketMenuProvider", &info,
                                               GTypeFlags(0));
    // GObject calls menuProviderInit later, when the class is first set up. The interface can be
    // added only once providerType holds the registered type.
    const GInterfaceInfo menu = {menuProviderInit, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menu);
}

// Empty, but the file manager looks this symbol up when loading the module, so it has to exist.
PLINKET_EXPORT void nautilus_module_shutdown(void) {}

PLINKET_EXPORT void nautilus_module_list_types(const GType** types, int* count) {
    *types = &providerType;
    *count = 1;
}
