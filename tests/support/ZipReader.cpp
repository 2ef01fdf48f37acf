/*
 * Reads a whole ZIP package into memory with libgsf, walking its folders recursively into one flat
 * map from inner path to content. Folders get no entry of their own. libgsf's objects are
 * reference counted by hand, so each one obtained here has to be released.
 */
#include "support/ZipReader.h"

#include <gsf/gsf.h>

#include <stdexcept>

namespace testsupport {

namespace {

void collect(GsfInfile* folder, const std::string& prefix, std::map<std::string, std::string>& entries) {
    const int count = gsf_infile_num_children(folder);
    for (int i = 0; i < count; ++i) {
        GsfInput* child = gsf_infile_child_by_index(folder, i);
        if (!child) continue;
        const std::string name = prefix + gsf_input_name(child);
        // A plain file in a ZIP is also a GsfInfile, but reports -1 children; the type test alone
        // would take it for a folder.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            collect(GSF_INFILE(child), name + "/", entries);
        } else {
            std::string content(static_cast<std::size_t>(gsf_input_size(child)), '\0');
            // An empty file needs no read and is kept as an empty string.
            if (!content.empty() &&
                !gsf_input_read(child, content.size(), reinterpret_cast<guint8*>(content.data())))
                throw std::runtime_error("unreadable ZIP entry " + name);
            entries[name] = std::move(content);
        }
        g_object_unref(child);
    }
}

}  // namespace

std::map<std::string, std::string> zipEntries(const std::filesystem::path& path) {
    gsf_init();
    GError* error = nullptr;
    GsfInput* file = gsf_input_stdio_new(path.string().c_str(), &error);
    if (!file) {
        if (error) g_error_free(error);
        throw std::runtime_error("cannot open " + path.string());
    }
    GsfInfile* zip = gsf_infile_zip_new(file, &error);
    // The archive holds its own reference to the input.
    g_object_unref(file);
    if (!zip) {
        if (error) g_error_free(error);
        throw std::runtime_error("not a ZIP package: " + path.string());
    }
    std::map<std::string, std::string> entries;
    // The archive has no destructor to release it when collect throws.
    try {
        collect(zip, "", entries);
    } catch (...) {
        g_object_unref(zip);
        throw;
    }
    g_object_unref(zip);
    return entries;
}

}  // namespace testsupport
