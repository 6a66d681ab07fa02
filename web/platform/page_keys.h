// Keys the page holds for the program (see page_keys.cpp).
#pragma once

// Called once a frame has run its controls: keys the page let go of before
// any frame saw them held are let go now.
void page_keys_after_frame();
