// model_import.cpp - see model_import.h.
#include "model_import.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fileio.h"

namespace model_import {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr int seconds_allowed = sanitized ? 4 * reader_seconds : reader_seconds;

std::string too_much_memory(const std::string& path) {
  return "'" + path + "' needs more memory than the model reader may take (" +
         std::to_string(reader_memory_bytes >> 20) + " MB): it claims more than it holds, or it is too large";
}

// In the child: the limits that end a reader gone astray.
void limit_the_reader() {
  struct rlimit cpu = {static_cast<rlim_t>(seconds_allowed), static_cast<rlim_t>(seconds_allowed + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
  if (sanitized) return;
  struct rlimit memory = {static_cast<rlim_t>(reader_memory_bytes), static_cast<rlim_t>(reader_memory_bytes)};
  setrlimit(RLIMIT_AS, &memory);
}

// Set in the child process that runs the import library: its refusals go
// back to the parent through this pipe.
int import_channel = -1;

[[noreturn]] void refuse(const std::string& message) {
  std::string report = "E" + message;
  ssize_t sent = ::write(import_channel, report.data(), report.size());
  _exit(sent == static_cast<ssize_t>(report.size()) ? 1 : 3);
}

// Assimp's file access with two rules of ours: only regular files are opened
// (a FIFO would block), and none larger than max_file_bytes. The reason a
// file was refused is kept for the message.
class BoundedIO : public Assimp::DefaultIOSystem {
 public:
  mutable std::string refused;
  bool Exists(const char* file) const override {
    struct stat st;
    return ::stat(file, &st) == 0;
  }
  // The file is one we read; otherwise refused holds the message saying why.
  bool admits(const char* file) {
    struct stat st;
    if (::stat(file, &st) != 0) {
      refused = std::string("cannot read '") + file + "': " + std::strerror(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      refused = std::string("cannot read '") + file + "': not a regular file";
      return false;
    }
    if (st.st_size > max_file_bytes) {
      refused = std::string("'") + file + "' is " + std::to_string(st.st_size / (1024 * 1024)) +
                " MB; models of at most " + std::to_string(max_file_bytes / (1024 * 1024)) +
                " MB are read (simplify it first)";
      return false;
    }
    return true;
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    return admits(file) ? DefaultIOSystem::Open(file, mode) : nullptr;
  }
};

std::string extension_of(const std::string& path) {
  size_t dot = path.rfind('.'), slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The file's first bytes are a UTF-8 byte-order mark (which Assimp's OBJ
// reader takes for part of the first statement).
bool starts_with_bom(const std::string& path) {
  std::FILE* f = fileio::open_data_file(path.c_str());
  if (!f) return false;
  unsigned char head[3] = {};
  bool bom = std::fread(head, 1, 3, f) == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
  std::fclose(f);
  return bom;
}

std::vector<char> read_whole(const std::string& path) {
  std::string why;
  std::FILE* f = fileio::open_data_file(path.c_str(), &why);
  if (!f) refuse("cannot read '" + path + "': " + why);
  std::vector<char> bytes;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

void gather(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, Corners& c) {
  aiMatrix4x4 to_world = parent * node->mTransformation;
  aiMatrix3x3 turn(to_world);
  for (unsigned k = 0; k < node->mNumMeshes; ++k) {
    const aiMesh* mesh = scene->mMeshes[node->mMeshes[k]];
    const unsigned base = static_cast<unsigned>(c.position.size() / 3);
    bool counted = false;
    // A mirroring transform turns the winding round: turn it back.
    static constexpr int straight[3] = {0, 1, 2}, mirrored[3] = {0, 2, 1};
    const int* order = to_world.Determinant() < 0 ? mirrored : straight;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      aiVector3D p = to_world * mesh->mVertices[v];
      // Model frame (y up, viewer on +z) to the program's (y down, viewer on -z).
      c.position.insert(c.position.end(), {p.x, -p.y, -p.z});
      aiVector3D n = mesh->HasNormals() ? turn * mesh->mNormals[v] : aiVector3D(0, 0, 0);
      c.normal.insert(c.normal.end(), {n.x, -n.y, -n.z});
      bool uv = mesh->HasTextureCoords(0);
      c.uv.insert(c.uv.end(), {uv ? mesh->mTextureCoords[0][v].x : 0.0f, uv ? mesh->mTextureCoords[0][v].y : 0.0f});
      c.has_uv.push_back(uv);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;  // points and lines
      for (int j = 0; j < 3; ++j) c.triangles.push_back(base + face.mIndices[order[j]]);
      counted = true;
    }
    c.parts += counted;
  }
  for (unsigned k = 0; k < node->mNumChildren; ++k) gather(scene, node->mChildren[k], to_world, c);
}

// In the child: reads the model or refuses it (through the pipe).
Corners import_corners(const std::string& path) {
  Assimp::Importer importer;
  auto* io = new BoundedIO;  // the importer owns it
  importer.SetIOHandler(io);
  const unsigned steps = aiProcess_Triangulate;
  const aiScene* scene = nullptr;
  if (extension_of(path) == "obj" && starts_with_bom(path)) {
    if (io->admits(path.c_str())) {
      std::vector<char> bytes = read_whole(path);
      scene = importer.ReadFileFromMemory(bytes.data() + 3, bytes.size() - 3, steps, "obj");
    }
  } else {
    scene = importer.ReadFile(path, steps);
  }
  if (!scene || !scene->mRootNode) {
    if (!io->refused.empty()) refuse(io->refused);
    std::string ext = extension_of(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) refuse("cannot read '" + path + "': " + std::strerror(errno));
    if (!importer.IsExtensionSupported(("." + ext).c_str()) &&
        std::strstr(importer.GetErrorString(), "No suitable reader") != nullptr)
      refuse("'" + path + "' is not in a model format this converter reads" +
             (ext.empty() ? std::string() : " ('." + ext + "')") + "; see --help");
    if (std::strcmp(importer.GetErrorString(), "std::bad_alloc") == 0) refuse(too_much_memory(path));
    refuse("cannot read '" + path + "': " + importer.GetErrorString());
  }
  Corners corners;
  gather(scene, scene->mRootNode, aiMatrix4x4(), corners);
  return corners;  // the importer frees the scene
}

// The import library can crash on a damaged file (a truncated binary PLY
// does), so it runs in a child process that hands the corners back through a
// pipe: "O" and the arrays, or "E" and the reason it refused the file. A
// child that sends neither crashed; its own noise is silenced.
template <class T>
void send(int fd, const std::vector<T>& v) {
  uint64_t n = v.size();
  auto put = [fd](const void* p, size_t bytes) {
    for (const char* c = static_cast<const char*>(p); bytes > 0;) {
      ssize_t w = ::write(fd, c, bytes);
      if (w <= 0) _exit(3);
      c += w, bytes -= static_cast<size_t>(w);
    }
  };
  put(&n, sizeof n);
  put(v.data(), n * sizeof(T));
}

bool take(int fd, void* p, size_t bytes) {
  for (char* c = static_cast<char*>(p); bytes > 0;) {
    ssize_t r = ::read(fd, c, bytes);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r, bytes -= static_cast<size_t>(r);
  }
  return true;
}

template <class T>
bool receive(int fd, std::vector<T>& v) {
  uint64_t n = 0;
  if (!take(fd, &n, sizeof n) || n > (uint64_t{1} << 34) / sizeof(T)) return false;
  v.resize(n);
  return take(fd, v.data(), n * sizeof(T));
}

// What makes the corners unusable, or nothing: a face naming a corner that
// does not exist (a PLY's index past its vertices, or negative), arrays that
// do not match, or a position that is not a number.
std::string unusable_corners(const Corners& c, const std::string& path) {
  const size_t corners = c.position.size() / 3;
  if (c.position.size() % 3 || c.normal.size() != c.position.size() || c.uv.size() != 2 * corners ||
      c.has_uv.size() != corners || c.triangles.size() % 3)
    return "cannot read '" + path + "': it is damaged (the model reader's answer does not add up)";
  for (unsigned corner : c.triangles)
    if (corner >= corners)
      return "cannot read '" + path + "': a face names vertex " + std::to_string(static_cast<int>(corner)) +
             ", out of range (the file has " + std::to_string(corners) + ")";
  for (unsigned corner : c.triangles)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(c.position[3 * corner + k]))
        return "cannot read '" + path + "': a vertex of a face has a position that is not a number (" +
               std::to_string(c.position[3 * corner + k]) + ")";
  return {};
}

}  // namespace

bool read_corners(const std::string& path, Corners& c, std::string* why) {
  auto failed = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  int channel[2];
  if (pipe(channel) != 0) return failed(std::string("cannot read models: ") + std::strerror(errno));
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return failed(std::string("cannot read models: ") + std::strerror(errno));
  if (child == 0) {
    ::close(channel[0]);
    import_channel = channel[1];
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    limit_the_reader();
    Corners read;
    try {
      read = import_corners(path);
    } catch (const std::bad_alloc&) {
      refuse(too_much_memory(path));
    }
    if (::write(channel[1], "O", 1) != 1) _exit(3);
    send(channel[1], read.position);
    send(channel[1], read.normal);
    send(channel[1], read.uv);
    send(channel[1], read.has_uv);
    send(channel[1], read.triangles);
    send(channel[1], std::vector<int>{read.parts});
    _exit(0);
  }
  ::close(channel[1]);
  char kind = 0;
  bool answered = take(channel[0], &kind, 1);
  std::string refusal;
  std::vector<int> parts;
  bool whole = false;
  if (answered && kind == 'E') {
    char chunk[512];
    for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) refusal.append(chunk, static_cast<size_t>(n));
  } else if (answered && kind == 'O') {
    whole = receive(channel[0], c.position) && receive(channel[0], c.normal) && receive(channel[0], c.uv) &&
            receive(channel[0], c.has_uv) && receive(channel[0], c.triangles) && receive(channel[0], parts) &&
            parts.size() == 1;
  }
  ::close(channel[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!refusal.empty()) return failed(refusal);
  // SIGXCPU at the soft limit, SIGKILL at the hard one (a SIGKILL before it
  // came from elsewhere).
  const double cpu_seconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && cpu_seconds >= seconds_allowed)))
    return failed("gave up on '" + path + "': the model reader was still reading it after " +
                  std::to_string(seconds_allowed) + " s (a damaged or cut file it cannot make an end of)");
  if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failed("cannot read '" + path + "': it is damaged (the model reader " +
                  (WIFSIGNALED(status) ? std::string("crashed on it: ") + strsignal(WTERMSIG(status))
                                       : std::string("failed on it")) +
                  ")");
  if (std::string problem = unusable_corners(c, path); !problem.empty()) return failed(problem);
  c.parts = parts[0];
  return true;
}

}  // namespace model_import
