#pragma once

// Results of the program's modal dialogs, numbered as the stored conventions expect
// (a caller usually asks only for mrOk).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};
