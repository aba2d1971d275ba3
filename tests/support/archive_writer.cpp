#include "tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/shell.h"
#include "tests/support/temp_disk.h"

namespace test {

std::vector<uint8_t> WriteArchive(WrittenFormat format, const std::vector<ArchiveFile>& files) {
  archive* a = archive_write_new();
  switch (format) {
    case WrittenFormat::k7z:
      archive_write_set_format_7zip(a);
      break;
    case WrittenFormat::kTar:
      archive_write_set_format_pax_restricted(a);
      break;
    case WrittenFormat::kTarGzip:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
    case WrittenFormat::kIso:
      archive_write_set_format_iso9660(a);
      archive_write_set_option(a, "iso9660", "rockridge", nullptr);  // names as given
      break;
  }
  size_t room = 1 << 20;
  for (const ArchiveFile& f : files) room += f.data.size() + 4096;
  std::vector<uint8_t> out(room);
  size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const ArchiveFile& f : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(f.data.size()));
    archive_write_header(a, e);
    archive_write_data(a, f.data.data(), f.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::optional<std::vector<uint8_t>> MakeArj(const std::vector<ArchiveFile>& files, int method) {
  if (!Have("arj")) return std::nullopt;
  TempDisk disk;
  std::string names;
  for (const ArchiveFile& f : files) {
    disk.Write(f.name, f.data);
    names += " '" + f.name + "'";
  }
  const std::string command = "cd '" + disk.root().string() + "' && arj a -y -m" +
                              std::to_string(method) + " OUT.ARJ" + names + " >/dev/null 2>&1";
  if (Shell(command) != 0) throw std::runtime_error("arj failed: " + command);
  std::ifstream in(disk.root() / "OUT.ARJ", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
