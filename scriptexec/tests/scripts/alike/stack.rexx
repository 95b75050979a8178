/* Queues and pushes lines, then pulls them back in order. */
queue 'first line'
queue 'second line'
push 'pushed on top'
say queued() 'lines queued'
do while queued() > 0
  pull line
  say line
end
