function h = plotfaps(fap)
  % PLOTFAPS  FAP tracks over time, one panel per face region.
  %   H = PLOTFAPS(F) plots the FAPs of F (a struct from READFAP, or a FAP file
  %   name) that the file carries, grouped by face region (jaw, inner lips,
  %   outer lips, eyelids, eyebrows, nose, head), each track labelled with
  %   its number and MPEG-4 name and each panel with its face unit. Values are
  %   in face units: the x0.1 of the stored values after frame 0 is undone,
  %   so each track is continuous from frame 0 on. Returns the figure handle;
  %   save it with print(H, 'faps.png', '-dpng').
  if ischar(fap)
    fap = readfap(fap);
  end
  [names, units, scale] = fapnames();
  values = fap.values;
  later = 2:size(values, 1);
  values(later, :) = values(later, :) ./ repmat(scale, numel(later), 1);
  t = fap.frames / fap.frameRate;

  regions = {'jaw', [3 14 15 18]; 'inner lips', [4 5 8:11 16 17]; ...
             'inner lip corners', [6 7 12 13]; 'outer lips', [51 52 55:58]; ...
             'outer lip corners', [53 54 59 60]; 'eyelids', 19:22; 'eyebrows', 31:38; ...
             'nose', 61:64; 'head rotation', 48:50};
  carried = any(fap.masks, 1);
  shown = {};
  for r = 1:size(regions, 1)
    faps = regions{r, 2}(carried(regions{r, 2}));
    if ~isempty(faps)
      shown(end + 1, :) = {regions{r, 1}, faps}; %#ok<AGROW>
    end
  end

  panels = max(size(shown, 1), 1);
  columns = 1 + (panels > 3);
  rows = ceil(panels / columns);
  % Sized for print: 7 inches a column, 2.2 inches a row.
  h = figure('visible', 'off', 'paperunits', 'inches', ...
             'paperposition', [0 0 7 * columns, 2.2 * rows]);
  for r = 1:size(shown, 1)
    faps = shown{r, 2};
    subplot(rows, columns, r);
    plot(t, values(:, faps));
    grid on;
    labels = cell(1, numel(faps));
    for i = 1:numel(faps)
      labels{i} = sprintf('%d %s', faps(i), names{faps(i)});
    end
    legend(labels, 'interpreter', 'none', 'location', 'eastoutside', 'fontsize', 7);
    unitNames = unique(units(faps));
    title(sprintf('%s (%s)', shown{r, 1}, strjoin(unitNames, ', ')), 'interpreter', 'none');
    ylabel(strjoin(unitNames, ', '));
    if r > size(shown, 1) - columns
      xlabel('time (s)');
    end
  end
end
