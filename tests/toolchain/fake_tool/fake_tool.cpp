// A stand-in for the Windows-only tool chains. It reads "<its own path>.script", one command a
// line, logs its argument vector and folder to "<its own path>.log", and does what it is told:
//   write TEXT          TEXT to standard output (\n \r \t \\ escapes)
//   stderr TEXT         TEXT to standard error
//   repeat N TEXT       TEXT N times to standard output
//   file NAME TEXT      writes NAME (relative to the working folder)
//   outfromarg N EXT [TEXT]  writes argument N with its extension replaced by EXT
//   copy FROM TO        copies a prepared file (names relative to the working folder)
//   sleep MS
//   ignore-term         SIGTERM does nothing from here on
//   child               starts a child that ignores SIGTERM; its pid goes to "<path>.child"
//   exit N | crash
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

static std::string unescape(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

static std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

int main(int argc, char **argv)
{
    const std::string self = argv[0];
    {
        std::ofstream log(self + ".log", std::ios::app);
        char cwd[4096] = {};
        log << "run\ncwd " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
        for (int i = 1; i < argc; ++i)
            log << "arg " << escape(argv[i]) << "\n";
        char byte;
        log << (read(0, &byte, 1) == 0 ? "stdin empty\n" : "stdin has data\n");
    }
    std::ifstream script(self + ".script");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (cmd == "write") {
            std::cout << unescape(rest) << std::flush;
        } else if (cmd == "stderr") {
            std::cerr << unescape(rest) << std::flush;
        } else if (cmd == "repeat") {
            std::istringstream r(rest);
            long n = 0;
            r >> n;
            std::string text;
            std::getline(r >> std::ws, text);
            const std::string t = unescape(text);
            for (long k = 0; k < n; ++k)
                std::cout << t;
            std::cout << std::flush;
        } else if (cmd == "file") {
            std::istringstream r(rest);
            std::string name, text;
            r >> name;
            std::getline(r >> std::ws, text);
            std::ofstream(name, std::ios::binary) << unescape(text);
        } else if (cmd == "outfromarg") {
            std::istringstream r(rest);
            int n = 0;
            std::string ext, text;
            r >> n >> ext;
            std::getline(r >> std::ws, text);
            if (n > 0 && n < argc) {
                std::string name = argv[n];
                const auto slash = name.rfind('/');
                const auto dot = name.rfind('.');
                if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                    name.erase(dot);
                std::ofstream(name + ext) << (text.empty() ? "object\n" : unescape(text));
            }
        } else if (cmd == "copy") {
            std::istringstream r(rest);
            std::string from, to;
            r >> from >> to;
            std::ifstream source(from, std::ios::binary);
            std::ofstream(to, std::ios::binary) << source.rdbuf();
        } else if (cmd == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
        } else if (cmd == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (cmd == "child") {
            const pid_t pid = fork();
            if (pid == 0) {
                std::signal(SIGTERM, SIG_IGN);
                for (int i = 0; i < 600; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                _exit(0);
            }
            std::ofstream(self + ".child") << pid << "\n";
        } else if (cmd == "exit") {
            return std::atoi(rest.c_str());
        } else if (cmd == "crash") {
            std::abort();
        }
    }
    return 0;
}
