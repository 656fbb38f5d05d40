// Background requests of the main window, asked through the service
// client on the request threads (web/request_pool.h). Each result reaches
// the main window on the user-interface thread, and only while that window
// is there (its reply token) and still the current main window
// (theMainWindow).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class QVUI;

enum class WorkerCommand {
  kShowSubscriberKind,  // asks the subscriber kind of the window's number; shows number and kind
  kUpdateBalance,       // asks the balance, then UpdateBalance(reply)
  kUpdateContacts,      // asks the address book, then ShowContacts(result)
  kLookUpLocation,      // asks where `number` is; kept for call line `line`
};

// Starts `command` for the current main window (user-interface thread
// only). For kLookUpLocation the location is kept only while the line
// still carries `number` (a line ended and taken by another call meanwhile
// does not get the old call's location).
void StartWorkerTask(WorkerCommand command, int line = 0, std::u16string_view number = {});

// Waits until every request started so far has ended (its effect is then
// posted to the user-interface thread); false when some still run after
// `limit`.
bool WaitForWorkerTasks(std::chrono::milliseconds limit);
