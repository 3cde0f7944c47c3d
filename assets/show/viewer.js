(() => {
const { THREE, GLTFLoader, OrbitControls } = window.BaltruneThree;

const config = JSON.parse(document.getElementById('baltrune-show-config').textContent);
const views = Array.isArray(config.views) ? config.views : [];
const findView = (id) => views.find((v) => v.id === id);
const vec = (a, fallback) =>
  Array.isArray(a) && a.length >= 3 ? new THREE.Vector3(+a[0], +a[1], +a[2]) : fallback.clone();

const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.setSize(window.innerWidth, window.innerHeight);
renderer.outputColorSpace = THREE.SRGBColorSpace;
document.body.appendChild(renderer.domElement);

const scene = new THREE.Scene();
scene.background = new THREE.Color(0x15181d);
scene.add(new THREE.HemisphereLight(0xffffff, 0x30343c, 1.6));
const sun = new THREE.DirectionalLight(0xffffff, 2.2);
sun.position.set(5, 10, 7);
scene.add(sun);
const floor = new THREE.GridHelper(16, 16, 0x3a404a, 0x262b33);
scene.add(floor);

const camera = new THREE.PerspectiveCamera(40, window.innerWidth / window.innerHeight, 0.05, 500);
const controls = new OrbitControls(camera, renderer.domElement);
controls.enableDamping = false;

const render = () => renderer.render(scene, camera);
controls.addEventListener('change', render);

function placeCamera(view) {
  camera.position.copy(vec(view && view.position, new THREE.Vector3(6.4, 3.2, 6.8)));
  controls.target.copy(vec(view && view.target, new THREE.Vector3(0, 1.1, 0)));
  controls.update();
  render();
}

// A stand-in box while a product has no model of its own (or its model fails to load).
function placeholder() {
  const box = new THREE.Mesh(
    new THREE.BoxGeometry(2.4, 1.4, 1.6),
    new THREE.MeshStandardMaterial({ color: 0x4f7fd1, roughness: 0.55, metalness: 0.1 }));
  box.position.set(0, 0.7, 0);
  box.name = 'placeholder';
  return box;
}

let model = null;
let modelState = 'placeholder';
function showModel(object, state) {
  if (model) scene.remove(model);
  model = object;
  modelState = state;
  scene.add(model);
  render();
}

window.baltruneShowApplyView = (viewId) => {
  const view = findView(String(viewId));
  if (view) placeCamera(view);
};

// For tests: where the camera stands and looks, and what is drawn.
window.baltruneShowCamera = () => JSON.stringify({
  position: camera.position.toArray(),
  target: controls.target.toArray(),
  model: modelState,
});

window.addEventListener('resize', () => {
  camera.aspect = window.innerWidth / Math.max(1, window.innerHeight);
  camera.updateProjectionMatrix();
  renderer.setSize(window.innerWidth, window.innerHeight);
  render();
});

placeCamera(findView(config.viewId) || views[0]);
if (config.glbUrl) {
  modelState = 'loading';
  new GLTFLoader().load(
    config.glbUrl,
    (gltf) => showModel(gltf.scene, 'model'),
    undefined,
    () => showModel(placeholder(), 'failed'));
} else {
  showModel(placeholder(), 'placeholder');
}
})();
