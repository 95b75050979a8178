/* Averages a list of values, one of which is not a number. */
values = '4 8 x 15'
total = 0
do i = 1 to words(values)
  total = total + word(values, i)
end
say 'average' total / words(values)
