/*
 * Creates a uniquely named directory for the owner, hands out paths inside it, and removes it with
 * its contents on destruction. Any failure in the constructor leaves m_path empty, and ok(),
 * copyIn and write check for that before touching the disk.
 */
#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <random>
#include <system_error>

namespace velmor_test {

namespace fs = std::filesystem;

// A new folder of a random name that did not exist before (create_directory says so), made
// only for this process's user where the platform has permissions.
TempFolder::TempFolder(const std::string& parent) {
    std::error_code error;
    const fs::path base = parent.empty() ? fs::temp_directory_path(error) : fs::u8path(parent);
    if (error) return;
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory returns false without an error when the name is taken, so another name is
    // tried, up to 100 times; a real error stops at once and leaves the folder unmade.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps the low 48 bits, exactly twelve hex digits: a draw ending in
        // 0x00ab12cd34ef gives velmor-00ab12cd34ef.
        std::snprintf(name, sizeof name, "velmor-%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            m_path = candidate.u8string();
            return;
        }
        if (error) return;
    }
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code form keeps a removal failure from throwing out of the destructor.
    if (!m_path.empty()) fs::remove_all(fs::u8path(m_path), error);
}

std::string TempFolder::copyIn(const std::string& from, const std::string& name) const {
    if (!ok()) return std::string();
    const fs::path to = fs::u8path(m_path) / fs::u8path(name);
    std::error_code error;
    // Missing parent folders are made first; an error here shows up as the copy failing.
    fs::create_directories(to.parent_path(), error);
    if (!fs::copy_file(fs::u8path(from), to, fs::copy_options::overwrite_existing, error)) {
        return std::string();
    }
    return to.u8string();
}

bool TempFolder::write(const std::string& name, const std::string& content) const {
    if (!ok()) return false;
    const fs::path to = fs::u8path(m_path) / fs::u8path(name);
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    std::ofstream out(to, std::ios::binary);
    out << content;
    // The stream's state after the write tells whether both the open and the write succeeded.
    return static_cast<bool>(out);
}

}  // namespace velmor_test
