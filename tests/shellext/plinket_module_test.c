/* Loads libplinket.so as the file manager does and asks its menu provider for items on folders
 * and files given as small fake file-info objects; no file manager needed. */
#include <dlfcn.h>
#include <glib/gstdio.h>
#include <nautilus-extension.h>
#include <string.h>

/* The casts from dlsym in main give untyped addresses these signatures, and the compiler can't
   check them against the library. They must match the entry points as the extension exports them,
   or the calls go wrong at run time. */
typedef void (*InitializeFunc)(GTypeModule* module);
typedef void (*ShutdownFunc)(void);
typedef void (*ListTypesFunc)(const GType** types, int* count);

/* Stays open until the process ends. The provider's class and its methods live in the loaded
   library, so main never calls dlclose. */
static void* handle;
/* Must be set before g_type_module_use, because test_module_load calls through it. */
static InitializeFunc module_initialize;
static GTypeModule* type_module;
/* One instance serves all tests. What differs between them is the settings file and the paths
   handed in, so the provider has to notice settings that change between two calls. */
static NautilusMenuProvider* provider;
/* Temporary folder holding the settings and every folder, script and output file the tests make.
   Main creates it before the first test and deletes it after the last. */
static char* scratch;

/* A type module as the file manager has one: it loads the extension on first use. */
typedef struct {
    /* The parent instance has to come first, since GObject casts between the two types by address. */
    GTypeModule parent;
} TestModule;
typedef struct {
    GTypeModuleClass parent;
} TestModuleClass;

/* GTypeModule calls this when its use count rises from zero. The extension registers its types
   against the module passed here, and returning FALSE would make g_type_module_use fail. */
static gboolean test_module_load(GTypeModule* module) {
    module_initialize(module);
    return TRUE;
}

/* Called when the use count drops back to zero. There is nothing to undo here because main calls
   the extension's shutdown function itself, just before g_type_module_unuse. */
static void test_module_unload(GTypeModule* module) {
    (void)module;
}

/* GTypeModule is abstract and calls load and unload through the class, so both slots need a
   function even though unload does nothing. */
static void test_module_class_init(TestModuleClass* klass) {
    GTypeModuleClass* module = G_TYPE_MODULE_CLASS(klass);
    module->load = test_module_load;
    module->unload = test_module_unload;
}

static void test_module_init(TestModule* self) {
    (void)self;
}

G_DEFINE_TYPE(TestModule, test_module, G_TYPE_TYPE_MODULE)

/* The file manager's file object, as far as an extension sees it. */
typedef struct {
    GObject parent;
    /* Owned by the object and freed in fake_file_finalize. It is NULL after construction until
       file_list sets it. */
    char* path;
} FakeFile;
typedef struct {
    GObjectClass parent;
} FakeFileClass;

/* Hands a new reference to the caller. Creating a GFile does no I/O, so this works for a path that
   doesn't exist too. */
static GFile* fake_file_get_location(NautilusFileInfo* info) {
    return g_file_new_for_path(((FakeFile*)info)->path);
}

/* Returns a new string with special characters escaped: a path ending in "Music Folder" gives a
   URI ending in "Music%20Folder". */
static char* fake_file_get_uri(NautilusFileInfo* info) {
    return g_filename_to_uri(((FakeFile*)info)->path, NULL, NULL);
}

/* Asks the disk at the time of the call, so a missing path counts as no directory, just like a
   plain file. */
static gboolean fake_file_is_directory(NautilusFileInfo* info) {
    return g_file_test(((FakeFile*)info)->path, G_FILE_TEST_IS_DIR);
}

/* Only these three methods are filled in. If the provider comes to rely on another file-info
   method, it has to be added here. */
static void fake_file_info_init(NautilusFileInfoInterface* iface) {
    iface->get_location = fake_file_get_location;
    iface->get_uri = fake_file_get_uri;
    iface->is_directory = fake_file_is_directory;
}

/* Frees the path first, then chains up so that GObject can release the rest. The parent is looked
   up from the instance's own class, which is right only while nothing derives from FakeFile; a
   subclass would make this call itself again. */
static void fake_file_finalize(GObject* object) {
    g_free(((FakeFile*)object)->path);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

static void fake_file_class_init(FakeFileClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = fake_file_finalize;
}

static void fake_file_init(FakeFile* self) {
    (void)self;
}

G_DEFINE_TYPE_WITH_CODE(FakeFile, fake_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NAUTILUS_TYPE_FILE_INFO, fake_file_info_init))

static GList* file_list(const char* first, ...) {
    GList* list = NULL;
    va_list ap;
    va_start(ap, first);
    /* The arguments must end with NULL, which is the only thing that stops the loop. Files keep
       the order in which they were given. */
    for (const char* p = first; p; p = va_arg(ap, const char*)) {
        FakeFile* f = g_object_new(fake_file_get_type(), NULL);
        f->path = g_strdup(p);
        /* The list holds the sole reference to each file, so freeing it with g_object_unref
           destroys them. */
        list = g_list_append(list, f);
    }
    va_end(ap);
    return list;
}

/* The caller frees the result. The name may contain slashes, as "config/Tolvane" does. */
static char* scratch_path(const char* name) {
    return g_build_filename(scratch, name, NULL);
}

/* Replaces the whole file, so a key written by an earlier call is gone unless the new text repeats
   it. The folder lies under the XDG_CONFIG_HOME that main sets. */
static void write_settings(const char* text) {
    char* dir = scratch_path("config/Tolvane");
    g_mkdir_with_parents(dir, 0755);
    char* file = g_build_filename(dir, "Corvalis.conf", NULL);
    g_assert_true(g_file_set_contents(file, text, -1, NULL));
    g_free(file);
    g_free(dir);
}

/* Items offered for the given paths; the caller frees the list. */
static GList* items_for(GList* files) {
    /* The files are released before the items are returned. Anything an item needs on activation
       must therefore be held by the item itself. */
    GList* items = nautilus_menu_provider_get_file_items(provider, files);
    g_list_free_full(files, g_object_unref);
    return items;
}

/* g_object_get returns a copy of a string property, so the caller frees it. */
static char* item_string(NautilusMenuItem* item, const char* property) {
    char* value = NULL;
    g_object_get(item, property, &value, NULL);
    return value;
}

static void test_items_on_folders_and_files(void) {
    char* folder = scratch_path("Music Folder");
    char* other = scratch_path("Other \"quoted\"");
    char* song = scratch_path("song.mp3");
    g_mkdir_with_parents(folder, 0755);
    g_mkdir_with_parents(other, 0755);
    g_assert_true(g_file_set_contents(song, "x", -1, NULL));

    /* The caption uses "&" to mark a shortcut letter and "&&" for a literal ampersand, so "&Zu
       Corvalis && mehr" becomes "Zu Corvalis & mehr". The hint is quoted because of its comma, and
       its \xfc escape has to come out as the UTF-8 bytes c3 bc. */
    write_settings("[General]\nExplorerMenuCaption=&Zu Corvalis && mehr\n"
                   "ExplorerMenuHint=\"Ordner hinzuf\\xfcgen, bitte\"\n");
    GList* items = items_for(file_list(folder, NULL));
    g_assert_cmpint(g_list_length(items), ==, 1);
    char* label = item_string(items->data, "label");
    char* tip = item_string(items->data, "tip");
    g_assert_cmpstr(label, ==, "Zu Corvalis & mehr");
    g_assert_cmpstr(tip, ==, "Ordner hinzuf\xc3\xbcgen, bitte");
    g_free(label);
    g_free(tip);
    g_list_free_full(items, g_object_unref);

    /* Two folders still give a single item, which stands for the whole selection. */
    items = items_for(file_list(folder, other, NULL));
    g_assert_cmpint(g_list_length(items), ==, 1);
    g_list_free_full(items, g_object_unref);

    /* The settings are unchanged from the calls that gave an item, so these empty results come
       from the selection alone. One plain file among the folders is enough to withhold the item. */
    g_assert_null(items_for(file_list(song, NULL)));
    g_assert_null(items_for(file_list(folder, song, NULL)));
    g_assert_null(items_for(file_list("/nonexistent/folder", NULL)));

    write_settings("[General]\nExplorerMenu=false\n");
    g_assert_null(items_for(file_list(folder, NULL)));

    /* The folder's own background offers nothing: the command is for selected folders. */
    write_settings("");
    /* The empty settings removed ExplorerMenu=false, so the null result below is due to the
       background call and not to the switch. */
    GList* current = file_list(folder, NULL);
    g_assert_null(nautilus_menu_provider_get_background_items(provider, current->data));
    g_list_free_full(current, g_object_unref);
    g_free(folder);
    g_free(other);
    g_free(song);
}

/* Polls every 10 ms, up to 500 times, so it gives up after about five seconds. */
static gboolean file_appears(const char* path) {
    for (int i = 0; i < 500; ++i) {
        if (g_file_test(path, G_FILE_TEST_EXISTS))
            return TRUE;
        g_usleep(10 * 1000);
    }
    return FALSE;
}

/* Choosing the item starts the program with "/ADD" and each folder as one argument. */
static void test_activate_starts_program_with_folders(void) {
    char* folder = scratch_path("My Music");
    /* Quotes, a command substitution, backticks and a semicolon: a shell reading this name
       unquoted would change or split it. */
    char* other = scratch_path("it's \"best\" $(x) `y`; z");
    char* out = scratch_path("args.txt");
    /* The script creates this file only after args.txt is finished, so waiting for it avoids
       reading half the output. */
    char* done = scratch_path("args.done");
    char* program = scratch_path("fake corvalis");
    g_mkdir_with_parents(folder, 0755);
    g_mkdir_with_parents(other, 0755);
    /* The doubled percent sign leaves "%s" for the shell's printf after g_strdup_printf has filled
       in the two paths. Printing "$0" first also records which program was started. */
    char* script = g_strdup_printf("#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%%s\\n' \"$a\"; "
                                   "done > '%s'\n: > '%s'\n",
                                   out, done);
    g_assert_true(g_file_set_contents(program, script, -1, NULL));
    g_chmod(program, 0755);
    /* The program path contains a space and is written without quotes, so the setting has to be
       taken as one path and not as a command line. */
    char* settings = g_strdup_printf("[General]\nExecPath=%s\n", program);
    write_settings(settings);

    GList* items = items_for(file_list(folder, other, NULL));
    g_assert_cmpint(g_list_length(items), ==, 1);
    nautilus_menu_item_activate(items->data);
    g_list_free_full(items, g_object_unref);

    /* Activating the item need not wait for the program to finish, hence the polling. */
    g_assert_true(file_appears(done));
    char* text = NULL;
    g_assert_true(g_file_get_contents(out, &text, NULL, NULL));
    /* One argument per line: a name split at its spaces would give extra lines and fail the
       comparison. */
    char* expected = g_strdup_printf("%s\n/ADD\n%s\n%s\n", program, folder, other);
    g_assert_cmpstr(text, ==, expected);

    g_free(expected);
    g_free(text);
    g_free(settings);
    g_free(script);
    g_free(program);
    g_free(done);
    g_free(out);
    g_free(other);
    g_free(folder);
}

/* A program that is not there: the message, and nothing started. */
static void test_missing_program_is_reported(void) {
    /* This function runs in two processes. The parent skips the branch and starts the test program
       again for this test alone; the child enters the branch, so its changed PATH doesn't reach
       the other tests. */
    if (g_test_subprocess()) {
        char* folder = scratch_path("Missing Case");
        g_mkdir_with_parents(folder, 0755);
        write_settings("[General]\nExecPath=/nonexistent/corvalis\n");
        g_setenv("PATH", "/nonexistent", TRUE); /* no dialog program: the journal */
        GList* items = items_for(file_list(folder, NULL));
        g_assert_cmpint(g_list_length(items), ==, 1);
        nautilus_menu_item_activate(items->data);
        g_list_free_full(items, g_object_unref);
        g_free(folder);
        return;
    }
    g_test_trap_subprocess(NULL, 0, G_TEST_SUBPROCESS_DEFAULT);
    g_test_trap_assert_passed();
    /* The child's stderr must hold the message and, after it, the configured path. */
    g_test_trap_assert_stderr("*Corvalis not found :(*/nonexistent/corvalis*");
}

int main(int argc, char** argv) {
    g_test_init(&argc, &argv, NULL);

    scratch = g_dir_make_tmp("plinket-test-XXXXXX", NULL);
    g_assert_nonnull(scratch);
    char* config = scratch_path("config");
    /* Set before the module is loaded, because GLib remembers the user's config folder once it has
       been asked for. */
    g_setenv("XDG_CONFIG_HOME", config, TRUE);

    /* RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
       test. */
    handle = dlopen(PLINKET_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        g_error("cannot load %s: %s", PLINKET_MODULE, dlerror());
    module_initialize = (InitializeFunc)dlsym(handle, "nautilus_module_initialize");
    ShutdownFunc module_shutdown = (ShutdownFunc)dlsym(handle, "nautilus_module_shutdown");
    ListTypesFunc list_types = (ListTypesFunc)dlsym(handle, "nautilus_module_list_types");
    g_assert_nonnull(module_initialize);
    g_assert_nonnull(module_shutdown);
    g_assert_nonnull(list_types);

    type_module = g_object_new(test_module_get_type(), NULL);
    /* Runs test_module_load and so the extension's initialize function. The types must be
       registered before list_types is asked for them. */
    g_assert_true(g_type_module_use(type_module));
    const GType* types = NULL;
    int count = 0;
    list_types(&types, &count);
    g_assert_cmpint(count, ==, 1);
    g_assert_true(g_type_is_a(types[0], NAUTILUS_TYPE_MENU_PROVIDER));
    provider = g_object_new(types[0], NULL);

    g_test_add_func("/plinket/items-on-folders-and-files", test_items_on_folders_and_files);
    g_test_add_func("/plinket/activate-starts-program", test_activate_starts_program_with_folders);
    g_test_add_func("/plinket/missing-program", test_missing_program_is_reported);
    const int result = g_test_run();

    /* The provider goes first, while the extension is still initialized; shutdown and the release
       of the module follow. */
    g_object_unref(provider);
    module_shutdown();
    g_type_module_unuse(type_module);
    /* The arguments go to rm directly, without a shell, so the folder name needs no quoting. */
    char* rm[] = {"rm", "-rf", scratch, NULL};
    g_spawn_sync(NULL, rm, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
    g_free(config);
    g_free(scratch);
    return result;
}
