// The dedicated server's console: over the whole screen, the table of the connected players
// with their traffic, a status line with the world's counts and the host's busy time, the
// message log (chat and the server's notices), a command line for chat and the operator's
// commands, a switch for saving the characters on the server, and two buttons (back to the
// main menu; leave the battle). The host's figures come through the world host's console
// services. Main thread only.
//
// Only the command line is read for operator commands ("#disconnect n", "#curse n"): what
// arrives in the log from the clients is shown, never obeyed.
#pragma once

#include <string>

#include "shell/panel.h"

class CEditField;
class CMessageLog;
struct CConsoleClient;
struct CConsoleStatus;

class CServerConsolePanel : public CPanel {
public:
    enum ChildId { MenuId = 99, LeaveId = 100, SaveSwitchId = 101, CommandLineId = 104 };
    // Rows of the table, between the lines at y 32 and 200.
    static constexpr size_t TableRows = 16;

    // log: the battle view's message log, drawn over the console (not owned).
    CServerConsolePanel(LONG id, const RECT& rect, CMessageLog* log);

    void CreateChildren() override;
    // The command line has the focus.
    void Activate() override;
    void Draw() override;
    // Colour 0.
    void DrawBackground(const RECT& screenRect) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Enter runs the command line; any other key goes to it.
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM character) override;

    // What the command line's text does: an operator command after '#', else a chat line to
    // every client (and into the log).
    void RunLine(const std::string& line);
    CEditField* CommandLine() const;

    // "h:mm:ss" of a count of seconds.
    static std::string ConnectTime(unsigned long long seconds);
    // The status line, formatted here.
    static std::string StatusLine(const CConsoleStatus& status, const std::string& mapName);

private:
    CMessageLog* m_log;
};

// The operator's chat line: into the log and to every player, through the host.
void SayToEveryPlayer(const std::string& line);
