/* Writes a file of notes, then reads it back line by line. */
file = 'notes.txt'
call lineout file, 'alpha'
call lineout file, 'beta gamma'
call lineout file
count = 0
do while lines(file) > 0
  count = count + 1
  say count':' linein(file)
end
call stream file, 'c', 'close'
say 'lines:' count
