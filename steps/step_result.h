// What one step of the run came to, handed back by every step that works on a printer so that
// the run and the report decide from it, never from what was printed on the way.
#ifndef QX40_STEPS_STEP_RESULT_H
#define QX40_STEPS_STEP_RESULT_H

enum StepResult {
    kStepFailed = 0,       // a failure, already reported on the console
    kStepDone = 1,         // the step did its work
    kStepInterrupted = 2,  // an interrupt stopped it at a safe point; nothing failed
    kStepWaiting = 3,      // a wait taken one status cycle at a time goes on: nothing ended
};

#endif
