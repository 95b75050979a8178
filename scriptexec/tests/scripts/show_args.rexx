/* Shows the number of arguments, then each one bracketed with its length. */
say arg()
do i = 1 to arg()
  say '['arg(i)']' length(arg(i))
end
exit 0
