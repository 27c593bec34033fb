#pragma once
// The keys that stop a trace early (option x) and end the prompt at the end of a run (option p).
// The render loop asks only whether a key is waiting and reads one key, through this small
// interface; tests put a scripted keyboard behind it.

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Keys typed from now on are taken one by one, unseen; called before the program asks for a
    // key, so that a key typed right after the question is not lost to line editing.
    virtual void Start_Listening() {}
    // True if a key has been typed and not yet read. Never waits.
    virtual bool Key_Waiting() = 0;
    // The code of the next key (0 to 255), waiting for one if need be; -1 when no key can come.
    virtual int Read_Key() = 0;
    // Waits until a key is waiting. False at once when no key can ever come (no terminal), so
    // that nothing waits for ever.
    virtual bool Wait_For_Key() = 0;
};

// The controlling terminal: standard input when it is a terminal, otherwise /dev/tty. Nothing
// is touched until the first question; then the terminal goes into a mode without line editing
// and without echo, so a single key counts and is not shown, and it is put back when this object
// goes away (or when the program is ended by a signal). With no terminal at all, or when the run
// is a background job (which must leave the terminal alone), no key is ever waiting and
// Wait_For_Key returns false at once.
class Terminal_Keyboard : public Keyboard {
  public:
    Terminal_Keyboard() = default;
    ~Terminal_Keyboard() override;
    Terminal_Keyboard(const Terminal_Keyboard&) = delete;
    Terminal_Keyboard& operator=(const Terminal_Keyboard&) = delete;

    void Start_Listening() override { Start(); }
    bool Key_Waiting() override;
    int Read_Key() override;
    bool Wait_For_Key() override;

  private:
    bool Start();  // false when there is no terminal

    bool started_ = false;
    int fd_ = -1;
    bool own_fd_ = false;
};
