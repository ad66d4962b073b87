/* The application icon, a PNG image, placed in read-only data. */
  .section .rodata.orvane_app_icon, "a"
  .global orvane_app_icon_png
  .global orvane_app_icon_png_end
  .balign 16
orvane_app_icon_png:
  .incbin ORVANE_APP_ICON_PATH
orvane_app_icon_png_end:
  .byte 0

  .section .note.GNU-stack, "", @progbits
