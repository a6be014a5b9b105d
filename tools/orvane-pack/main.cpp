// orvane-pack OUT.zip ENTRY[=SOURCE]...
// Writes a ZIP archive whose entries come in the order given. An ENTRY ending in '/' is a folder
// (stored, empty; SOURCE, when given, is a folder whose time and permissions it takes); any
// other ENTRY is the file SOURCE, deflated. Every entry keeps its source's modification time
// and Unix permission bits, so the installer can apply its update rule and restore them.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

int fail(zip_t *archive, const std::string &what)
{
    std::fprintf(stderr, "orvane-pack: %s: %s\n", what.c_str(),
                 archive ? zip_strerror(archive) : "cannot open the archive");
    if (archive)
        zip_discard(archive);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvane-pack OUT.zip ENTRY[=SOURCE]...\n");
        return 2;
    }
    std::remove(argv[1]);
    int error = 0;
    zip_t *archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return fail(nullptr, argv[1]);

    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string entry = arg.substr(0, eq);
        const std::string source = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        const bool folder = !entry.empty() && entry.back() == '/';
        if (entry.empty() || (!folder && source.empty())) {
            std::fprintf(stderr, "orvane-pack: bad argument %s\n", arg.c_str());
            zip_discard(archive);
            return 2;
        }

        struct stat st { };
        if (!source.empty() && ::stat(source.c_str(), &st) != 0) {
            std::fprintf(stderr, "orvane-pack: %s: %s\n", source.c_str(), std::strerror(errno));
            zip_discard(archive);
            return 1;
        }
        time_t mtime = source.empty() ? std::time(nullptr) : st.st_mtime;
        mode_t mode = source.empty() ? (S_IFDIR | 0755) : st.st_mode;

        zip_int64_t index;
        if (folder) {
            index = zip_dir_add(archive, entry.substr(0, entry.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0)
                return fail(archive, entry);
            mode = S_IFDIR | (mode & 07777);
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        } else {
            zip_source_t *data = zip_source_file(archive, source.c_str(), 0, -1);
            if (!data)
                return fail(archive, source);
            index = zip_file_add(archive, entry.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(data);
                return fail(archive, entry);
            }
            mode = S_IFREG | (mode & 07777);
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        }
        if (zip_file_set_mtime(archive, zip_uint64_t(index), mtime, 0) != 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                zip_uint32_t(mode) << 16)
                   != 0)
            return fail(archive, entry);
    }
    if (zip_close(archive) != 0)
        return fail(archive, argv[1]);
    return 0;
}
