// The keyboard's modifier state for code outside the event stream.
#ifndef PLATFORM_KEYS_H
#define PLATFORM_KEYS_H

// The modifier keys held now, as the event records' modifier word
// (shift 0x200, caps lock 0x400, option 0x800, control 0x1000, command 0x100).
int PLT_modifier_word();

#endif
