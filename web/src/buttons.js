// The on-screen and game-controller buttons, once for the whole page: the key
// each stands for (its KeyboardEvent.code, which the engine's key table
// knows), its name and face, its place on the pads, and the controller's
// buttons and stick direction (standard mapping) that hold it.
export const buttons = [
  { code: 'ArrowUp', name: 'Up', face: '▲', pad: 'left', area: 'up', held: [12], stick: [1, -1] },
  { code: 'ArrowDown', name: 'Down', face: '▼', pad: 'left', area: 'down', held: [13], stick: [1, 1] },
  { code: 'ArrowLeft', name: 'Left', face: '◀', pad: 'left', area: 'left', held: [14], stick: [0, -1] },
  { code: 'ArrowRight', name: 'Right', face: '▶', pad: 'left', area: 'right', held: [15], stick: [0, 1] },
  { code: 'KeyZ', name: 'Z', face: 'Z', pad: 'right', area: 'z', held: [0] },
  { code: 'Escape', name: 'Esc', face: 'Esc', pad: 'right', area: 'esc', held: [9, 8] },
];
