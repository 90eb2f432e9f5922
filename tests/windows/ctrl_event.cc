// Test helper for the Windows programs under Wine, built only by the cross
// build:  ctrl_event c|break WAIT_TEXT ANSWERS PROGRAM [ARG...]
// Starts PROGRAM on a console of its own, standard input a pipe that gives
// ANSWERS ('|' between lines) and then stays open (the run waits at its
// prompt), and standard output a pipe;
// once the output holds WAIT_TEXT, sends Ctrl-C or Ctrl-Break to the console
// with GenerateConsoleCtrlEvent. Copies what the program wrote to standard
// output, then "status=N" with its exit status; status 3 of its own when the
// text never came (10 s) or the program did not end after the event (10 s).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL WINAPI keep_going(DWORD) { return TRUE; }

std::wstring quoted(const wchar_t* arg) {
  std::wstring q = L"\"";
  for (const wchar_t* p = arg; *p; ++p) {
    if (*p == L'"') q += L'\\';
    q += *p;
  }
  return q + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 5) {
    std::fprintf(stderr, "usage: ctrl_event c|break WAIT_TEXT ANSWERS PROGRAM [ARG...]\n");
    return 2;
  }
  const DWORD event = std::wcscmp(argv[1], L"c") == 0 ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
  char wait_text[256];
  WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, wait_text, sizeof wait_text, nullptr, nullptr);
  char answers[1024];
  WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, answers, sizeof answers, nullptr, nullptr);
  for (char* p = answers; *p; ++p)
    if (*p == '|') *p = '\n';
  std::wstring line;
  for (int i = 4; i < argc; ++i) line += (i > 4 ? L" " : L"") + quoted(argv[i]);

  FreeConsole();
  AllocConsole();
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  CreatePipe(&in_read, &in_write, &sa, 0);
  CreatePipe(&out_read, &out_write, &sa, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = out_write;
  PROCESS_INFORMATION pi{};
  // Ctrl-Break goes to a process group: the program is one of its own.
  const DWORD flags = event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0;
  // Wine now and then fails a start with an internal error (1359) when the
  // machine is busy; that says nothing of the program, so it is tried again.
  bool started = false;
  for (int tries = 0; !started && tries < 5; ++tries) {
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                             &si, &pi) != 0;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) Sleep(200);
  }
  if (!started) {
    std::fprintf(stderr, "ctrl_event: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(in_read);
  CloseHandle(out_write);
  DWORD put = 0;
  WriteFile(in_write, answers, static_cast<DWORD>(std::strlen(answers)), &put, nullptr);
  // This helper stays on the console and must live through the event.
  SetConsoleCtrlHandler(keep_going, TRUE);

  std::string out;
  bool seen = false;
  const DWORD start = GetTickCount();
  while (!seen && GetTickCount() - start < 10000) {
    DWORD avail = 0;
    if (!PeekNamedPipe(out_read, nullptr, 0, nullptr, &avail, nullptr)) break;
    if (avail == 0) {
      Sleep(20);
      continue;
    }
    char buf[512];
    DWORD got = 0;
    if (!ReadFile(out_read, buf, sizeof buf, &got, nullptr) || got == 0) break;
    out.append(buf, got);
    seen = out.find(wait_text) != std::string::npos;
  }
  if (seen) GenerateConsoleCtrlEvent(event, event == CTRL_BREAK_EVENT ? pi.dwProcessId : 0);
  const bool ended = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
  char buf[512];
  DWORD got = 0;
  while (ended && ReadFile(out_read, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  if (!ended) TerminateProcess(pi.hProcess, 1);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::printf("status=%lu\n", status);
  CloseHandle(in_write);
  return seen && ended ? 0 : 3;
}
