// A small web server whose whole site is one bundle, built into the program
// by quillbyte_add_resources() (see CMakeLists.txt): every file with its
// media type and ETag, text files stored gzip-compressed. A client that
// accepts gzip gets the stored bytes as they are; any other gets them
// decoded. Requests for a path outside the site (or with ".." in it) get 404.
//
//   web_example [--port N]
//
// It listens on 127.0.0.1 only, on port N or (by default) on a free port the
// system picks, and prints its address on the first line of its output, then
// one line per request: method, path, status, encoding.
#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "site.h"

namespace {

std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string &text) {
  const char *blanks = " \t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The comma-separated items of a header that takes a list.
std::vector<std::string> Items(const std::string &header) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= header.size()) {
    size_t comma = header.find(',', start);
    if (comma == std::string::npos) comma = header.size();
    std::string item = Trim(header.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// Whether an Accept-Encoding header takes gzip: named itself (or x-gzip),
// or else through "*", with a weight above 0. "gzip;q=0" refuses it.
bool AcceptsGzip(const std::string &header) {
  double gzip = -1, any = -1;
  for (const std::string &item : Items(header)) {
    size_t semicolon = item.find(';');
    std::string name = Lower(Trim(item.substr(0, semicolon)));
    double weight = 1;
    if (semicolon != std::string::npos) {
      std::string parameters = Lower(item.substr(semicolon + 1));
      size_t q = parameters.find("q=");
      if (q != std::string::npos) weight = std::strtod(parameters.c_str() + q + 2, nullptr);
    }
    if (name == "gzip" || name == "x-gzip") {
      gzip = weight;
    } else if (name == "*") {
      any = weight;
    }
  }
  return gzip >= 0 ? gzip > 0 : any > 0;
}

// An entity tag without its weakness mark: W/"x" is "x".
std::string Opaque(const std::string &tag) {
  return tag.compare(0, 2, "W/") == 0 ? tag.substr(2) : tag;
}

// Whether an If-None-Match header names one of the tags (compared weakly, as
// that header is: W/"x" matches "x", and "x" matches W/"x").
bool NoneMatchNames(const std::string &header, const std::vector<std::string> &tags) {
  for (const std::string &item : Items(header)) {
    if (item == "*") return true;
    for (const std::string &tag : tags) {
      if (Opaque(item) == Opaque(tag)) return true;
    }
  }
  return false;
}

// The stored path a request path asks for: "/" and any path ending in "/"
// ask for the folder's index.html. Empty when the path can name no file of
// the site: an empty, "." or ".." segment, a backslash or a NUL byte (after
// httplib has decoded %2e%2e and the like).
std::string StoredPath(const std::string &request_path) {
  if (request_path.empty() || request_path[0] != '/') return "";
  std::string path = request_path.substr(1);
  if (path.empty() || path.back() == '/') path += "index.html";
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string segment = path.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return "";
    start = slash + 1;
  }
  return path;
}

// Sends BYTES with a length the client is told first. A content provider,
// not a body: httplib compresses a body itself when it was built with zlib
// (Debian's is), which would encode the stored gzip member a second time.
void Send(httplib::Response &response, const unsigned char *bytes, size_t size,
          const std::string &media_type, std::shared_ptr<std::vector<unsigned char>> keep) {
  response.set_content_provider(
      size, media_type, [bytes, keep](size_t offset, size_t length, httplib::DataSink &sink) {
        return sink.write(reinterpret_cast<const char *>(bytes) + offset, length);
      });
}

void Serve(const httplib::Request &request, httplib::Response &response) {
  quillbyte::file file = site::find(StoredPath(request.path));
  if (!file) {
    response.status = 404;
    response.set_content("Not found\n", "text/plain; charset=utf-8");
    return;
  }
  // The ETag names the bytes sent: the gzip member's differs from the
  // original bytes' (same digest, another coding), as HTTP asks of strong tags.
  std::string identity_tag = file.etag() ? file.etag() : "";
  std::string gzip_tag = identity_tag;
  if (!gzip_tag.empty()) gzip_tag.insert(gzip_tag.size() - 1, "-gzip");
  bool gzip = file.compressed() && AcceptsGzip(request.get_header_value("Accept-Encoding"));
  const std::string &tag = gzip ? gzip_tag : identity_tag;
  if (file.compressed()) response.set_header("Vary", "Accept-Encoding");
  if (!tag.empty()) response.set_header("ETag", tag);
  // Cached copies are checked each time: a cheap 304 while the tag holds.
  response.set_header("Cache-Control", "no-cache");
  if (!tag.empty() && request.has_header("If-None-Match") &&
      NoneMatchNames(request.get_header_value("If-None-Match"), {identity_tag, gzip_tag})) {
    response.status = 304;
    return;
  }
  if (gzip) {
    response.set_header("Content-Encoding", "gzip");
    Send(response, file.data(), file.size(), file.media_type(), nullptr);
  } else if (file.compressed()) {
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    if (!file.read(*bytes)) {
      response.status = 500;
      response.set_content("The stored file is damaged\n", "text/plain; charset=utf-8");
      return;
    }
    Send(response, bytes->data(), bytes->size(), file.media_type(), bytes);
  } else {
    Send(response, file.data(), file.size(), file.media_type(), nullptr);
  }
}

}  // namespace

int main(int argc, char **argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
      return 2;
    }
  }

  httplib::Server server;
  server.Get(".*", Serve);
  std::mutex output;
  server.set_logger([&output](const httplib::Request &request, const httplib::Response &response) {
    std::lock_guard<std::mutex> lock(output);
    std::string encoding = response.get_header_value("Content-Encoding");
    std::printf("%s %s %d %s\n", request.method.c_str(), request.path.c_str(), response.status,
                encoding.empty() ? "identity" : encoding.c_str());
    std::fflush(stdout);
  });
  const char *host = "127.0.0.1";
  if (port == 0) {
    port = server.bind_to_any_port(host);
  } else if (!server.bind_to_port(host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "web_example: cannot listen on %s\n", host);
    return 1;
  }
  std::printf("http://%s:%d/\n", host, port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
