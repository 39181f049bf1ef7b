/*
 * Finds, for an add-in url and kind, the add-in file to load and the text naming its classes, and
 * splits that text into class names. A native add-in is always the server's own add-in file, read
 * through the shared class-list reader; other kinds are resolved by location_classes, whose loaded
 * flag becomes addInPrefix and later guides the split.
 */
#include "library_classes.h"

#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "addin_library.h"
#include "bridge_config.h"
#include "library_discovery.h"
#include "own_addin_library.h"
#include "server_text.h"

namespace {

// Through the one road every bridge opens its add-in by: the path is never narrowed.
bool native_class_list(const std::wstring& path, std::wstring* list) {
    Utf16String names;
    // The same path goes both as UTF-8 and as UTF-16.
    if (!read_class_list(utf8_path(path),
                         Utf16String(reinterpret_cast<const uint16_t*>(path.data()), path.size()),
                         names)) {
        return false;
    }
    list->assign(reinterpret_cast<const wchar_t*>(names.data()), names.size());
    return true;
}

}  // namespace

bool addin_classes(const std::wstring& url, AddInComponentType kind, std::wstring* path,
                   ClassList* list) {
    list->addInPrefix = false;
    if (kind == eAddInNative) {
        *path = own_addin_library_path();
        return native_class_list(*path, &list->text);
    }
    const com_addin::LibraryClasses classes = com_addin::location_classes(
        url, own_addin_library_path(), com_addin::ClassListRead::eWide, path);
    // An empty class text leaves the resolved path itself as the list.
    list->text = classes.text.empty() ? *path : classes.text;
    list->addInPrefix = classes.loaded;
    return true;
}

std::vector<std::wstring> split_class_list(const ClassList& classList) {
    com_addin::LibraryClasses classes;
    classes.loaded = classList.addInPrefix;
    classes.text = classList.text;
    // Empty names in the list are dropped, not returned as empty entries.
    return com_addin::class_progids(classes, classList.text, com_addin::EmptyClassNames::eSkip);
}
