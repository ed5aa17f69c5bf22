#pragma once
// What the program asks about the user it runs as.

// True when the program runs with administrator rights.
bool IsElevated();
